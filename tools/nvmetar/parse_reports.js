// Parses reports (one per line on standard input) with the independent decoder metar-taf-parser
// and prints one JSON line each, for check_reports.py.
const { parseMetar, parseTAF } = require("metar-taf-parser");
const kind = process.argv[2];
const lines = require("fs").readFileSync(0, "utf8").split("\n").filter((l) => l.trim());
for (const line of lines) {
  try {
    const r = kind === "taf" ? parseTAF(line) : parseMetar(line);
    console.log(JSON.stringify(r));
  } catch (e) {
    console.log(JSON.stringify({ error: String(e) }));
  }
}
