// Fonts and text: finding a face for a LOGFONT (the program's added fonts first, then the host's
// through fontconfig), its metrics, measuring, TextOut, ExtTextOut and DrawText.
//
// Glyphs are not hinted and their advances are rounded to whole pixels, so a text's width is the
// sum of its characters' advances and depends only on the font file and the size: the same on
// every host. Kerning is not applied, as on the handheld.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/base/device_reset.h"
#include "platform/draw/gdi_internal.h"
#include "platform/files/files.h"
#include "platform/text/wtext.h"

namespace nvgdi {

// Turns a DC's LOGFONT into a sized FreeType/Cairo font and uses it to measure and draw UTF-16
// text. A drawing or measuring call takes the lock, asks FontOf for the DC's font (Choose picks a
// file, Realize opens it), decodes the text into code points, lays them out with whole-pixel
// advances and hands each line to DrawLine. The added fonts, the cached choices and the realized
// fonts share one state under the drawing lock. Adding or removing a font raises that state's
// generation, which makes each font choose its face again at its next use.
struct RealizedFont {
  FT_Face face = nullptr;  // owned by cface (released with it)
  cairo_font_face_t* cface = nullptr;
  cairo_scaled_font_t* scaled = nullptr;
  // The character height in pixels, without the internal leading; fractional when it was worked
  // out from a cell height.
  double em = 0;
  // Whole pixels above and below the baseline, both counted as positive, so that their sum is the
  // line height.
  int ascent = 0, descent = 0;
  int internalLeading = 0, externalLeading = 0;
  int aveCharWidth = 0, maxCharWidth = 0;
  int underlinePos = 0, underlineThickness = 1;  // below the baseline
  bool fixedPitch = false;
  struct Glyph {
    unsigned long index;
    int advance;
  };
  // Filled on first use by GlyphOf, so each character is looked up and measured once per font and
  // size.
  std::unordered_map<char32_t, Glyph> glyphs;

  // The null tests matter because Realize drops a half-built object when a step fails. Giving up
  // the last reference to cface also runs DoneFace on the FreeType face, so the face must not be
  // freed here as well.
  ~RealizedFont() {
    if (scaled) cairo_scaled_font_destroy(scaled);
    if (cface) cairo_font_face_destroy(cface);
  }
  int Height() const { return ascent + descent; }
  // The returned reference stays good while more glyphs are added, since an unordered_map does not
  // move its elements. Control characters below 0x20 get glyph 0 and no width; a character the
  // face lacks also gets index 0, the face's missing-glyph shape, but with that shape's advance.
  const Glyph& GlyphOf(char32_t c) {
    auto it = glyphs.find(c);
    if (it != glyphs.end()) return it->second;
    Glyph g{0, 0};
    if (c >= 0x20) {
      g.index = FT_Get_Char_Index(face, c);
      cairo_glyph_t cg{g.index, 0, 0};
      cairo_text_extents_t ext;
      cairo_scaled_font_glyph_extents(scaled, &cg, 1, &ext);
      g.advance = (int)std::lround(ext.x_advance);
    }
    return glyphs.emplace(c, g).first->second;
  }
};

namespace {

const char kDefaultFamily[] = "DejaVu Sans";
const char kFallbackFile[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct AddedFont {
  std::string path;  // host path
  std::string file;  // the device path as given, folded, to find it again
  long index = 0;
  std::string family;  // lower case
  bool bold = false;
  bool italic = false;
  // Counts the AddFontResourceW calls for the file; the entry goes when as many removals have been
  // made.
  int uses = 1;
};

// Which face of which file to open, and whether Cairo must thicken or slant it because the face
// itself is not bold or italic.
struct Choice {
  std::string path;
  long index = 0;
  bool synthBold = false;
  bool synthItalic = false;
};

struct FontState {
  FT_Library lib = nullptr;
  // Remembers a failed start of FreeType so that it is not tried again at every text call.
  bool ftFailed = false;
  std::vector<AddedFont> added;
  // Compared with the generation stored in each Font; raise it whenever the list of added fonts
  // changes, or fonts already realized keep their old face.
  uint64_t generation = 1;
  // Holds only answers that did not come from added fonts, which is why a change of the added
  // fonts need not clear it.
  std::map<std::string, Choice> choices;  // by lower-case family and style
  std::map<std::string, std::shared_ptr<RealizedFont>> realized;
};
// Allocated once and never destroyed, so it can still be used while the process's other statics
// are being torn down. Callers hold the drawing lock.
FontState& S() {
  static FontState* s = new FontState;
  return *s;
}

// The fonts a program added came from its device's files; a new device has added none.
void ForgetAddedFonts() {
  Guard g(Mutex());
  FontState& s = S();
  if (s.added.empty()) return;
  s.added.clear();
  ++s.generation;
}

// The initializer is there for its side effect: it registers the reset function when the program
// loads.
const bool kForgetsAddedFonts = nvbase::AddDeviceReset(&ForgetAddedFonts);

FT_Library Lib() {
  FontState& s = S();
  if (!s.lib && !s.ftFailed && FT_Init_FreeType(&s.lib) != 0) {
    s.lib = nullptr;
    s.ftFailed = true;
  }
  return s.lib;
}

// Folds ASCII letters only. Bytes of multi-byte UTF-8 characters are all above 0x7F, so they pass
// through unchanged.
std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
  }
  return s;
}

std::string FaceNameOf(const LOGFONTW& lf) {
  // One element longer than the field and zeroed, so a name that fills all LF_FACESIZE units still
  // ends in a null.
  WCHAR name[LF_FACESIZE + 1] = {};
  for (int i = 0; i < LF_FACESIZE && lf.lfFaceName[i]; ++i) name[i] = lf.lfFaceName[i];
  std::string n = Lower(nvtext::ToUtf8(name));
  // The handheld's faces are served by DejaVu Sans.
  if (n.empty() || n == "tahoma" || n == "system") n = Lower(kDefaultFamily);
  return n;
}

// Picks the added face of this family with the lowest score. For a regular upright text an italic
// face scores 1 and a bold one 2 + 4 = 6, so the italic is taken; for a bold text a regular face
// scores 2 and is thickened. On equal scores the face added first wins. Any face of the family is
// accepted, however poor the match, before the host's fonts are asked.
bool FromAdded(const std::string& family, bool bold, bool italic, Choice* out) {
  const AddedFont* best = nullptr;
  int bestScore = 99;
  for (const AddedFont& f : S().added) {
    if (f.family != family) continue;
    int score = (f.bold != bold ? 2 : 0) + (f.italic != italic ? 1 : 0);
    if (f.bold && !bold) score += 4;  // never make a regular text bold by choice
    if (score < bestScore) {
      bestScore = score;
      best = &f;
    }
  }
  if (!best) return false;
  out->path = best->path;
  out->index = best->index;
  out->synthBold = bold && !best->bold;
  out->synthItalic = italic && !best->italic;
  return true;
}

// Asks fontconfig for the nearest scalable face. It answers with its best substitute when the
// family is not installed, so success does not mean that the family was found.
bool FromFontconfig(const std::string& family, bool bold, bool italic, Choice* out) {
  static bool inited = false;
  if (!inited) {
    if (!FcInit()) return false;
    inited = true;
  }
  FcPattern* pat = FcPatternCreate();
  if (!pat) return false;
  FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pat, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
  // Both substitutions must come before FcFontMatch: they apply the host's configuration and fill
  // in the properties the pattern leaves out.
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, pat, &result);
  FcPatternDestroy(pat);
  if (!match) return false;
  FcChar8* file = nullptr;
  // These defaults stand when the match does not state a value; a bold request is then met by
  // synthesis.
  int index = 0, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
  bool ok = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file;
  if (ok) {
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(match, FC_SLANT, 0, &slant);
    // The string belongs to the match, so it is copied before the pattern is destroyed below.
    out->path = reinterpret_cast<const char*>(file);
    out->index = index;
    out->synthBold = bold && weight < FC_WEIGHT_DEMIBOLD;
    out->synthItalic = italic && slant == FC_SLANT_ROMAN;
  }
  FcPatternDestroy(match);
  return ok;
}

// Always gives a choice, at worst the fallback file; whether that file can be opened shows only in
// Realize. Weights from FW_SEMIBOLD up count as bold, and a weight of 0 as regular.
bool Choose(const LOGFONTW& lf, Choice* out) {
  std::string family = FaceNameOf(lf);
  bool bold = lf.lfWeight >= FW_SEMIBOLD;
  bool italic = lf.lfItalic != 0;
  // Asked before the cache, so a font the program has just added takes precedence over a host
  // answer cached earlier for the same family.
  if (FromAdded(family, bold, italic, out)) return true;
  // For example "dejavu sans|bi" for bold italic and "dejavu sans|r" for regular.
  std::string key = family + (bold ? "|b" : "|r") + (italic ? "i" : "");
  FontState& s = S();
  auto it = s.choices.find(key);
  if (it != s.choices.end()) {
    *out = it->second;
    return true;
  }
  if (!FromFontconfig(family, bold, italic, out)) {
    // Without fontconfig's answer the layer still has its default face.
    out->path = kFallbackFile;
    out->index = 0;
    out->synthBold = bold;
    out->synthItalic = italic;
  }
  s.choices[key] = *out;
  return true;
}

// Cairo calls this when it lets go of the font face, which may be later than the RealizedFont's
// own release, since Cairo's caches can hold references too.
void DoneFace(void* face) { FT_Done_Face(static_cast<FT_Face>(face)); }

// Opens the chosen face at em pixels and works out its metrics. Results are shared by file, face
// index, size and synthesis, so different LOGFONTs that lead to the same face and size use one
// object. Returns null when FreeType or Cairo cannot provide the font, and a failure is not
// cached.
std::shared_ptr<RealizedFont> Realize(const Choice& c, double em) {
  char key[64];
  std::snprintf(key, sizeof key, "|%ld|%.3f|%d%d", c.index, em, c.synthBold, c.synthItalic);
  std::string k = c.path + key;
  FontState& s = S();
  auto it = s.realized.find(k);
  if (it != s.realized.end()) return it->second;
  FT_Library lib = Lib();
  if (!lib) return nullptr;
  FT_Face face = nullptr;
  if (FT_New_Face(lib, c.path.c_str(), c.index, &face) != 0 || !face || !FT_IS_SCALABLE(face)) {
    if (face) FT_Done_Face(face);
    return nullptr;
  }
  auto rf = std::make_shared<RealizedFont>();
  rf->face = face;
  rf->cface = cairo_ft_font_face_create_for_ft_face(face, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
  static cairo_user_data_key_t faceKey;
  // From here on the Cairo face owns the FreeType face. If the hand-over fails, DoneFace is not
  // registered, so the face is freed by hand and cface is cleared to keep the destructor from
  // releasing it twice.
  if (cairo_font_face_set_user_data(rf->cface, &faceKey, face, DoneFace) != CAIRO_STATUS_SUCCESS) {
    cairo_font_face_destroy(rf->cface);
    rf->cface = nullptr;
    FT_Done_Face(face);
    return nullptr;
  }
  unsigned synth = (c.synthBold ? CAIRO_FT_SYNTHESIZE_BOLD : 0) |
                   (c.synthItalic ? CAIRO_FT_SYNTHESIZE_OBLIQUE : 0);
  if (synth) cairo_ft_font_face_set_synthesize(rf->cface, synth);
  cairo_matrix_t size, ctm;
  cairo_matrix_init_scale(&size, em, em);
  cairo_matrix_init_identity(&ctm);
  cairo_font_options_t* opt = cairo_font_options_create();
  cairo_font_options_set_antialias(opt, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(opt, CAIRO_HINT_STYLE_NONE);
  // Makes Cairo round the metrics to whole pixels although the outlines stay unhinted; GlyphOf
  // relies on whole advances.
  cairo_font_options_set_hint_metrics(opt, CAIRO_HINT_METRICS_ON);
  rf->scaled = cairo_scaled_font_create(rf->cface, &size, &ctm, opt);
  cairo_font_options_destroy(opt);
  // No clean-up is needed here: dropping rf releases the scaled font and the Cairo face, and the
  // FreeType face with them.
  if (cairo_scaled_font_status(rf->scaled) != CAIRO_STATUS_SUCCESS) return nullptr;
  rf->em = em;
  double upem = face->units_per_EM ? face->units_per_EM : 2048;
  double scale = em / upem;
  // FreeType gives the descender as a negative number below the baseline; it is negated because
  // descent is kept positive.
  double asc = face->ascender, desc = -face->descender;
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  // Version 0xFFFF is FreeType's mark for a face without an OS/2 table. The Windows ascent and
  // descent are preferred when there are any, and the face's general figures serve otherwise.
  if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
    asc = os2->usWinAscent;
    desc = os2->usWinDescent;
  }
  rf->ascent = (int)std::lround(asc * scale);
  rf->descent = (int)std::lround(desc * scale);
  // The part of the line height beyond the character size: with an em of 12 and a height of 14 it
  // is 2. It is held at 0 for faces whose cell is smaller than their em.
  rf->internalLeading = std::max(0, rf->Height() - (int)std::lround(em));
  double lineGap = face->height - (face->ascender - face->descender);
  rf->externalLeading = std::max(0, (int)std::lround(lineGap * scale));
  // The fallback measures a glyph through rf->scaled, so this must come after the scaled font has
  // been created.
  rf->aveCharWidth = os2 && os2->version != 0xFFFF && os2->xAvgCharWidth > 0
                         ? (int)std::lround(os2->xAvgCharWidth * scale)
                         : rf->GlyphOf(U'x').advance;
  rf->maxCharWidth = (int)std::lround(face->max_advance_width * scale);
  // FreeType's position is negative below the baseline and Cairo's y grows downwards, hence the
  // sign change. The minimum of 1 keeps the line visible and off the baseline at small sizes.
  rf->underlinePos = std::max(1, (int)std::lround(-face->underline_position * scale));
  rf->underlineThickness = std::max(1, (int)std::lround(face->underline_thickness * scale));
  rf->fixedPitch = FT_IS_FIXED_WIDTH(face);
  // Emptying the cache does not break fonts in use, because each Font holds its own shared
  // reference.
  if (s.realized.size() >= 64) s.realized.clear();  // plenty for a program's few fonts
  s.realized[k] = rf;
  return rf;
}

// The font of a DC, realized for its LOGFONT; null (ERROR_NOT_FOUND) when no face is usable.
RealizedFont* FontOf(Dc& dc) {
  Font& f = *dc.font;
  FontState& s = S();
  if (!f.realized || f.generation != s.generation) {
    f.realized.reset();
    Choice c;
    if (Choose(f.lf, &c)) {
      // Used for a height of 0. A negative lfHeight is the character height itself, so -12 gives
      // 12 pixels.
      double em = 12;
      if (f.lf.lfHeight < 0) {
        em = -(double)f.lf.lfHeight;
      } else if (f.lf.lfHeight > 0) {
        // A cell height: the character height is what is left without the internal leading.
        auto probe = Realize(c, 100);
        // Scales from a probe at 100 pixels. If the probe's cell is 116 high, a wanted cell of 20
        // gives an em of 20 * 100 / 116, about 17.24.
        if (probe) em = f.lf.lfHeight * 100.0 / std::max(1, probe->Height());
      }
      f.realized = Realize(c, em);
    }
    f.generation = s.generation;
  }
  if (!f.realized) SetLastError(ERROR_NOT_FOUND);
  return f.realized.get();
}

// ---- text as code points ------------------------------------------------------------------------

struct Char {
  char32_t c;
  bool prefixed;  // underlined as a mnemonic ('&' before it)
};
typedef std::vector<Char> Line;

// Turns UTF-16 into code points and, when prefixes is set, takes out the mnemonic marks. "&File"
// becomes "File" with the F underlined, "&&" a plain "&", and a single "&" at the end disappears.
// A surrogate without its partner is kept as it is.
Line Decode(const WCHAR* text, int count, bool prefixes) {
  Line out;
  for (int i = 0; i < count; ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < count && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000) {
      // Worked through for D83D DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    out.push_back(Char{c, false});
  }
  // The marks are handled after the pairs have been joined, so a mark before a surrogate pair
  // underlines the whole character.
  if (!prefixes) return out;
  Line p;
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i].c == U'&' && i + 1 < out.size()) {
      ++i;
      p.push_back(Char{out[i].c, out[i].c != U'&'});
    } else if (out[i].c != U'&') {
      p.push_back(out[i]);
    }
  }
  return p;
}

// Positions of the characters of a line from its start, and its width. Tabs move to the next
// stop when tabWidth is above 0.
int LayoutLine(RealizedFont& rf, const Line& line, int tabWidth, std::vector<int>* xs) {
  int x = 0;
  if (xs) xs->clear();
  for (const Char& ch : line) {
    if (xs) xs->push_back(x);
    if (ch.c == U'\t' && tabWidth > 0) {
      // With stops every 48 pixels, a tab at 30 goes to 48 and a tab at 48 goes on to 96, so a tab
      // always advances. Without stops a tab falls to GlyphOf and takes no room.
      x = (x / tabWidth + 1) * tabWidth;
    } else {
      x += rf.GlyphOf(ch.c).advance;
    }
  }
  return x;
}

// Draws a line of text with its baseline at (0, 0) of the current Cairo transformation.
void ShowLine(cairo_t* cr, RealizedFont& rf, const Line& line, const std::vector<int>& xs,
              bool underline, int width) {
  std::vector<cairo_glyph_t> glyphs;
  glyphs.reserve(line.size());
  for (size_t i = 0; i < line.size(); ++i) {
    const RealizedFont::Glyph& g = rf.GlyphOf(line[i].c);
    // Control characters keep their place in xs but are not drawn, otherwise they would show as
    // the missing-glyph shape.
    if (line[i].c < 0x20) continue;
    glyphs.push_back(cairo_glyph_t{g.index, (double)xs[i], 0});
  }
  cairo_set_scaled_font(cr, rf.scaled);
  if (!glyphs.empty()) cairo_show_glyphs(cr, glyphs.data(), (int)glyphs.size());
  auto bar = [&](double x0, double x1) {
    cairo_rectangle(cr, x0, rf.underlinePos, x1 - x0, rf.underlineThickness);
    cairo_fill(cr);
  };
  if (underline && width > 0) bar(0, width);
  for (size_t i = 0; i < line.size(); ++i) {
    if (!line[i].prefixed) continue;
    // A mnemonic's underline reaches to the start of the next character, or to the end of the line
    // for the last one.
    int end = i + 1 < xs.size() ? xs[i + 1] : width;
    bar(xs[i], end);
  }
}

void SetColor(cairo_t* cr, COLORREF c) {
  cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

// lfEscapement counts tenths of a degree counter-clockwise, while Cairo's angles turn clockwise on
// a y axis that points down. So 900 becomes -pi/2, text running upwards.
double Angle(const LOGFONTW& lf) { return -(double)lf.lfEscapement * M_PI / 1800.0; }

// Draws one line: its cell's top-left corner at (x, y) (before rotation about (rx, ry)),
// clipped to clip when given.
void DrawLine(Dc& dc, RealizedFont& rf, const Line& line, const std::vector<int>& xs, int width,
              double rx, double ry, double x, double y, const RECT* clip, bool opaque) {
  const LOGFONTW& lf = dc.font->lf;
  cairo_t* cr = BeginCairo(dc);
  // Set before the rotation, so that the clip rectangle stays upright while the text turns.
  if (clip) {
    cairo_rectangle(cr, clip->left, clip->top, clip->right - clip->left, clip->bottom - clip->top);
    cairo_clip(cr);
  }
  // Moving to the pivot, turning, then moving by the rest makes (rx, ry) the fixed point.
  // Background, glyphs and underline are all drawn after this, so they turn together.
  cairo_translate(cr, rx, ry);
  if (lf.lfEscapement % 3600 != 0) cairo_rotate(cr, Angle(lf));
  cairo_translate(cr, x - rx, y - ry);
  if (opaque && width > 0) {
    SetColor(cr, dc.bk);
    cairo_rectangle(cr, 0, 0, width, rf.Height());
    cairo_fill(cr);
  }
  // The origin has been the cell's top-left corner until now; the glyphs and the underline are
  // placed from the baseline.
  cairo_translate(cr, 0, rf.ascent);
  SetColor(cr, dc.text);
  ShowLine(cr, rf, line, xs, lf.lfUnderline != 0, width);
  EndCairo(dc, cr);
}

// Writes the flags out for a recording. Bits without a name follow in hexadecimal, and DT_LEFT,
// which is 0, is written only when nothing else is set.
std::string FormatText(UINT f) {
  static const struct {
    UINT bit;
    const char* name;
  } names[] = {{DT_CENTER, "DT_CENTER"},         {DT_RIGHT, "DT_RIGHT"},
               {DT_VCENTER, "DT_VCENTER"},       {DT_BOTTOM, "DT_BOTTOM"},
               {DT_WORDBREAK, "DT_WORDBREAK"},   {DT_SINGLELINE, "DT_SINGLELINE"},
               {DT_EXPANDTABS, "DT_EXPANDTABS"}, {DT_TABSTOP, "DT_TABSTOP"},
               {DT_NOCLIP, "DT_NOCLIP"},         {DT_EXTERNALLEADING, "DT_EXTERNALLEADING"},
               {DT_CALCRECT, "DT_CALCRECT"},     {DT_NOPREFIX, "DT_NOPREFIX"},
               {DT_INTERNAL, "DT_INTERNAL"},     {DT_END_ELLIPSIS, "DT_END_ELLIPSIS"}};
  std::string s;
  for (const auto& n : names) {
    if (f & n.bit) s += (s.empty() ? "" : "|") + std::string(n.name);
  }
  UINT rest =
      f & ~(UINT)(DT_CENTER | DT_RIGHT | DT_VCENTER | DT_BOTTOM | DT_WORDBREAK | DT_SINGLELINE |
                  DT_EXPANDTABS | DT_TABSTOP | DT_NOCLIP | DT_EXTERNALLEADING | DT_CALCRECT |
                  DT_NOPREFIX | DT_INTERNAL | DT_END_ELLIPSIS);
  // With DT_TABSTOP this byte holds the tab width in characters, not unknown flags.
  if (f & DT_TABSTOP) rest &= 0xFFFF00FF;
  if (rest) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%X", rest);
    s += (s.empty() ? "" : "|") + std::string(buf);
  }
  return s.empty() ? "DT_LEFT" : s;
}

// Splits a paragraph into lines no wider than maxWidth, breaking at blanks. A word wider than
// the line stays whole on a line of its own.
void Wrap(RealizedFont& rf, const Line& para, int maxWidth, int tabWidth, std::vector<Line>* out) {
  size_t n = para.size(), i = 0;
  if (n == 0) {
    out->push_back(Line());
    return;
  }
  auto blank = [&](size_t k) { return para[k].c == U' '; };
  while (i < n) {
    size_t end = i;
    bool any = false;
    size_t j = i;
    while (j < n) {
      size_t k = j;
      while (k < n && blank(k)) ++k;
      size_t m = k;
      while (m < n && !blank(m)) ++m;
      Line cand(para.begin() + (long)i, para.begin() + (long)m);
      // Measured from the start of the line each time, because a tab's width depends on where it
      // stands.
      int w = LayoutLine(rf, cand, tabWidth, nullptr);
      // The first word is accepted whatever its width. Without that, a word wider than the line
      // would never be used up and the outer loop would not end.
      if (w <= maxWidth || !any) {
        end = m;
        any = true;
        j = m;
        if (w > maxWidth || m == n) break;
      } else {
        break;
      }
    }
    out->push_back(Line(para.begin() + (long)i, para.begin() + (long)end));
    i = end;
    while (i < n && blank(i)) ++i;
  }
}

}  // namespace

LOGFONTW SystemFontLogFont() {
  LOGFONTW lf{};
  nvgdi::ScreenSettings s = nvgdi::ReadScreenSettings();
  // Twelve pixels at 96 DPI, scaled and rounded to the nearest: 96 DPI gives -1200 / 96 = -12 (the
  // division drops the half) and 100 DPI gives -1248 / 96 = -13. The sign makes it a character
  // height.
  lf.lfHeight = -(12 * s.dpiY + 48) / 96;
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = DEFAULT_CHARSET;
  const char16_t name[] = u"Tahoma";
  // The count includes the terminating null.
  for (size_t i = 0; i < sizeof name / sizeof name[0]; ++i) lf.lfFaceName[i] = name[i];
  return lf;
}

}  // namespace nvgdi

using namespace nvgdi;

HFONT CreateFontIndirectW(const LOGFONTW* lplf) {
  Guard g(Mutex());
  if (!lplf) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // No face is looked for yet. FontOf does that at the first use, so an unknown face name still
  // gives a handle.
  auto f = std::make_shared<Font>();
  f->lf = *lplf;
  f->lf.lfFaceName[LF_FACESIZE - 1] = 0;
  return static_cast<HFONT>(Insert(f));
}

// Returns how many faces the file has in the list. Adding the same device path again, in whatever
// ASCII case, only raises the use counts and opens nothing.
int AddFontResourceW(LPCWSTR lpFileName) {
  Guard g(Mutex());
  if (!lpFileName || !*lpFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string host = nvfs::HostPath(lpFileName, false);
  if (host.empty()) return 0;
  std::string key = Lower(nvtext::ToUtf8(lpFileName));
  FontState& s = S();
  int found = 0;
  for (AddedFont& f : s.added) {
    if (f.file == key) {
      ++f.uses;
      ++found;
    }
  }
  if (found) return found;
  FT_Library lib = Lib();
  FT_Face face = nullptr;
  if (!lib || FT_New_Face(lib, host.c_str(), 0, &face) != 0) {
    SetLastError(ERROR_INVALID_DATA);
    return 0;
  }
  // A collection holds several faces; opening face 0 tells how many, and each is then opened in
  // turn, up to 64. One that does not open is passed over.
  long faces = face->num_faces;
  FT_Done_Face(face);
  int added = 0;
  for (long i = 0; i < faces && i < 64; ++i) {
    if (FT_New_Face(lib, host.c_str(), i, &face) != 0) continue;
    // Faces are found by family name and drawn at any size, so one without a name or without
    // outlines would be of no use.
    if (FT_IS_SCALABLE(face) && face->family_name) {
      AddedFont f;
      f.path = host;
      f.file = key;
      f.index = i;
      f.family = Lower(face->family_name);
      f.bold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
      f.italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
      s.added.push_back(f);
      ++added;
    }
    FT_Done_Face(face);
  }
  if (!added) {
    SetLastError(ERROR_INVALID_DATA);
    return 0;
  }
  ++s.generation;
  return added;
}

// Takes one use off each face of the file. After two adds, the first removal leaves the faces in
// place and the second erases them.
BOOL RemoveFontResourceW(LPCWSTR lpFileName) {
  Guard g(Mutex());
  if (!lpFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string key = Lower(nvtext::ToUtf8(lpFileName));
  FontState& s = S();
  bool found = false;
  for (auto it = s.added.begin(); it != s.added.end();) {
    if (it->file == key) {
      found = true;
      if (--it->uses <= 0) {
        it = s.added.erase(it);
        continue;
      }
    }
    ++it;
  }
  if (!found) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  // Makes fonts that were using the removed faces choose again at their next use.
  ++s.generation;
  return TRUE;
}

BOOL GetTextMetricsW(HDC hdc, LPTEXTMETRICW lptm) {
  Guard g(Mutex());
  auto dc = GetDc(hdc);
  if (!dc) return FALSE;
  if (!lptm) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  RealizedFont* rf = FontOf(*dc);
  if (!rf) return FALSE;
  const LOGFONTW& lf = dc->font->lf;
  TEXTMETRICW tm{};
  tm.tmHeight = rf->Height();
  tm.tmAscent = rf->ascent;
  tm.tmDescent = rf->descent;
  tm.tmInternalLeading = rf->internalLeading;
  tm.tmExternalLeading = rf->externalLeading;
  tm.tmAveCharWidth = rf->aveCharWidth;
  tm.tmMaxCharWidth = rf->maxCharWidth;
  // Weight, italic, underline and strike-out are reported as the LOGFONT asked for them, not as
  // the chosen face has them; only a weight of 0 is replaced.
  tm.tmWeight = lf.lfWeight ? lf.lfWeight : FW_NORMAL;
  tm.tmDigitizedAspectX = dc->caps.dpiX;
  tm.tmDigitizedAspectY = dc->caps.dpiY;
  tm.tmFirstChar = 0x20;
  tm.tmLastChar = 0xFFFC;
  tm.tmDefaultChar = u'?';
  tm.tmBreakChar = u' ';
  tm.tmItalic = lf.lfItalic;
  tm.tmUnderlined = lf.lfUnderline;
  tm.tmStruckOut = lf.lfStrikeOut;
  // Outline (TrueType) font; the low bit set means a proportional font.
  tm.tmPitchAndFamily = (BYTE)(0x06 | (rf->fixedPitch ? 0 : 0x01));
  tm.tmCharSet = lf.lfCharSet;
  *lptm = tm;
  return TRUE;
}

// lpnDx receives running totals, and lpSize the width of the whole string even when only part of
// it fits. With advances 7, 7, 7 and a limit of 15, lpnFit is 2, lpnDx holds 7 and 14, and cx is
// 21. Without lpnFit the limit is ignored.
BOOL GetTextExtentExPointW(HDC hdc, LPCWSTR lpszString, int cchString, int nMaxExtent, LPINT lpnFit,
                           LPINT lpnDx, LPSIZE lpSize) {
  Guard g(Mutex());
  auto dc = GetDc(hdc);
  if (!dc) return FALSE;
  if ((!lpszString && cchString > 0) || cchString < 0 || !lpSize) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  RealizedFont* rf = FontOf(*dc);
  if (!rf) return FALSE;
  // Extents are given per UTF-16 unit; the second unit of a pair adds nothing.
  int x = 0, fit = 0;
  bool fitting = true;
  for (int i = 0; i < cchString; ++i) {
    char32_t c = lpszString[i];
    bool pair = c >= 0xD800 && c < 0xDC00 && i + 1 < cchString && lpszString[i + 1] >= 0xDC00 &&
                lpszString[i + 1] < 0xE000;
    if (pair) c = 0x10000 + ((c - 0xD800) << 10) + (lpszString[i + 1] - 0xDC00);
    x += rf->GlyphOf(c).advance;
    // Both units of a pair are given the same total, so they fit or fail together and a character
    // is never split.
    for (int k = 0; k < (pair ? 2 : 1); ++k) {
      if (lpnFit && fitting && x > nMaxExtent) fitting = false;
      if (fitting) {
        if (lpnDx) lpnDx[i + k] = x;
        ++fit;
      }
    }
    if (pair) ++i;
  }
  if (lpnFit) *lpnFit = fit;
  lpSize->cx = x;
  lpSize->cy = rf->Height();
  return TRUE;
}

BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR lpString, int c, LPSIZE psizl) {
  // The limit of 0 has no effect because no lpnFit is passed.
  return GetTextExtentExPointW(hdc, lpString, c, 0, nullptr, nullptr, psizl);
}

BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* lprect, LPCWSTR lpString, UINT c,
                 const INT* lpDx) {
  Guard g(Mutex());
  auto dc = GetDc(hdc);
  if (!dc) return FALSE;
  // The upper limit protects the casts to int below.
  if ((!lpString && c > 0) || c > 0x7FFFFFFF) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (dc->recording) {
    std::string s = "ExtTextOutW(" + std::to_string(x) + "," + std::to_string(y) + ", " +
                    std::to_string(options);
    if (lprect) s += ", " + RectText(*lprect);
    Rec(*dc, s + ", " + QuoteText(lpString, (int)c) + ")");
  }
  PixelScope scope(*dc);
  // Done before the test for empty text, so a call with no characters still fills the rectangle, a
  // common way to paint a plain area.
  if ((options & ETO_OPAQUE) && lprect) {
    RECT r{lprect->left + dc->origin.x, lprect->top + dc->origin.y, lprect->right + dc->origin.x,
           lprect->bottom + dc->origin.y};
    FillDevice(*dc, r, PixelOf(dc->bk));
  }
  if (c == 0) return TRUE;
  RealizedFont* rf = FontOf(*dc);
  if (!rf) return FALSE;
  Line line = Decode(lpString, (int)c, false);
  std::vector<int> xs;
  int width = LayoutLine(*rf, line, 0, &xs);
  if (lpDx) {
    // Explicit advances, one per UTF-16 unit.
    int pos = 0;
    size_t k = 0;
    for (UINT i = 0; i < c && k < line.size(); ++i, ++k) {
      xs[k] = pos;
      pos += lpDx[i];
      // A pair is one entry in line but two in lpDx, so both of its advances are added before the
      // next character.
      if (line[k].c >= 0x10000 && i + 1 < c) pos += lpDx[++i];
    }
    width = pos;
  }
  UINT align = dc->align;
  // With TA_UPDATECP the current position replaces x and y. It is read here, before it is moved on
  // below, and is also the pivot for rotated text.
  double rx = (align & TA_UPDATECP) ? dc->pos.x : x;
  double ry = (align & TA_UPDATECP) ? dc->pos.y : y;
  double left = rx, top = ry;
  // TA_CENTER contains the bit of TA_RIGHT, and TA_BASELINE that of TA_BOTTOM, so the wider value
  // has to be compared whole and tested first.
  if ((align & TA_CENTER) == TA_CENTER) {
    left -= width / 2;
  } else if (align & TA_RIGHT) {
    left -= width;
  }
  if ((align & TA_BASELINE) == TA_BASELINE) {
    top -= rf->ascent;
  } else if (align & TA_BOTTOM) {
    top -= rf->Height();
  }
  if (align & TA_UPDATECP) {
    // Left-aligned text moves the position on by its width, right-aligned text moves it back, and
    // centred text leaves it.
    if ((align & TA_CENTER) != TA_CENTER) dc->pos.x += (align & TA_RIGHT) ? -width : width;
  }
  bool opaque = dc->bkMode == OPAQUE && !(options & ETO_OPAQUE);
  DrawLine(*dc, *rf, line, xs, width, rx, ry, left, top, (options & ETO_CLIPPED) ? lprect : nullptr,
           opaque);
  if (width > 0)
    KeepDrawnText(*dc, lpString, (int)c, (options & ETO_CLIPPED) ? lprect : nullptr,
                  RECT{(LONG)left, (LONG)top, (LONG)left + width, (LONG)top + rf->Height()}, 0, false);
  return TRUE;
}

BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR lpString, int c) {
  // Checked before the cast, which would turn a negative count into a very large one.
  if (c < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return ExtTextOutW(hdc, x, y, 0, nullptr, lpString, (UINT)c, nullptr);
}

// Splits the text into lines, shortens them if asked, measures them, and then either reports the
// size (DT_CALCRECT) or draws. Measuring and drawing share the same layout, so a box measured with
// the same flags fits what is drawn later.
int DrawTextW(HDC hdc, LPCWSTR lpchText, int cchText, LPRECT lprc, UINT format) {
  Guard g(Mutex());
  auto dc = GetDc(hdc);
  if (!dc) return 0;
  if (!lprc || (!lpchText && cchText != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  int count = cchText;
  if (count < 0) {
    count = 0;
    while (lpchText[count]) ++count;
  }
  RealizedFont* rf = FontOf(*dc);
  if (!rf) return 0;
  // Kept because DT_CALCRECT overwrites the caller's rectangle, while the recording shows the box
  // as it was given.
  const RECT given = *lprc;
  const bool single = (format & DT_SINGLELINE) != 0;
  const int maxWidth = lprc->right - lprc->left;
  int tabWidth = 0;
  // Stops are counted in average character widths, 8 unless DT_TABSTOP gives a number in bits 8 to
  // 15. An average width of 6 puts them every 48 pixels.
  if (format & DT_EXPANDTABS) {
    int chars = (format & DT_TABSTOP) ? (int)((format >> 8) & 0xFF) : 8;
    if (chars <= 0) chars = 8;
    tabWidth = chars * std::max(1, rf->aveCharWidth);
  }

  Line text = Decode(lpchText, count, !(format & DT_NOPREFIX));
  std::vector<Line> lines;
  if (single) {
    // Line breaks stay in the text here, but as control characters they take no width and are not
    // drawn.
    lines.push_back(text);
  } else {
    Line para;
    auto flush = [&]() {
      if (format & DT_WORDBREAK) {
        Wrap(*rf, para, maxWidth, tabWidth, &lines);
      } else {
        lines.push_back(para);
      }
      para.clear();
    };
    for (size_t i = 0; i < text.size(); ++i) {
      char32_t ch = text[i].c;
      if (ch == U'\r' || ch == U'\n') {
        // A carriage return followed by a line feed counts as one break.
        if (ch == U'\r' && i + 1 < text.size() && text[i + 1].c == U'\n') ++i;
        flush();
      } else {
        para.push_back(text[i]);
      }
    }
    // The last paragraph has no break after it. This also gives empty text one empty line, and
    // text that ends in a break an empty line at the end.
    flush();
  }

  bool shortened = false;
  if (format & DT_END_ELLIPSIS) {
    Line dots = {{U'.', false}, {U'.', false}, {U'.', false}};
    int dotsWidth = LayoutLine(*rf, dots, tabWidth, nullptr);
    for (Line& l : lines) {
      if (LayoutLine(*rf, l, tabWidth, nullptr) <= maxWidth) continue;
      shortened = true;
      // Characters are dropped from the end until the rest and the dots fit. With a width of 50
      // and dots of 9, the rest may take 41. In a box narrower than the dots, the dots alone
      // remain and stick out.
      while (!l.empty() && LayoutLine(*rf, l, tabWidth, nullptr) + dotsWidth > maxWidth)
        l.pop_back();
      l.insert(l.end(), dots.begin(), dots.end());
    }
  }

  int lineHeight = rf->Height() + ((format & DT_EXTERNALLEADING) ? rf->externalLeading : 0);
  int total = lineHeight * (int)lines.size();
  std::vector<std::vector<int>> xs(lines.size());
  std::vector<int> widths(lines.size());
  int widest = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    widths[i] = LayoutLine(*rf, lines[i], tabWidth, &xs[i]);
    widest = std::max(widest, widths[i]);
  }

  int result = total;
  if (format & DT_CALCRECT) {
    // Only the right and bottom edges are changed, and nothing is drawn.
    lprc->right = lprc->left + widest;
    lprc->bottom = lprc->top + total;
  } else {
    int y = lprc->top;
    if (single && (format & DT_VCENTER)) {
      y = lprc->top + (lprc->bottom - lprc->top - lineHeight) / 2;
    } else if (single && (format & DT_BOTTOM)) {
      y = lprc->bottom - lineHeight;
    }
    // For text placed in the middle or at the bottom, the result is the distance from the top of
    // the box to the text's lower edge. A 14-pixel line centred in a 26-pixel box starts at 6 and
    // gives 20.
    if (single && (format & (DT_VCENTER | DT_BOTTOM))) result = y - lprc->top + lineHeight;
    PixelScope scope(*dc);
    // Starts with left and right exchanged, so that the lines below widen it to what they cover.
    RECT ink{lprc->right, y, lprc->left, y + total};
    for (size_t i = 0; i < lines.size(); ++i, y += lineHeight) {
      int x = lprc->left;
      if (format & DT_CENTER) {
        x += (maxWidth - widths[i]) / 2;
      } else if (format & DT_RIGHT) {
        x = lprc->right - widths[i];
      }
      if (widths[i] > 0) {
        ink.left = std::min<LONG>(ink.left, x);
        ink.right = std::max<LONG>(ink.right, x + widths[i]);
      }
      DrawLine(*dc, *rf, lines[i], xs[i], widths[i], x, y, x, y,
               (format & DT_NOCLIP) ? nullptr : lprc, dc->bkMode == OPAQUE);
    }
    if (widest > 0)
      KeepDrawnText(*dc, lpchText, count, (format & DT_NOCLIP) ? nullptr : &given, ink, format, shortened);
  }
  // Written last, since the entry includes the result and, for DT_CALCRECT, the rectangle worked
  // out.
  if (dc->recording) {
    std::string s = "DrawTextW(" + QuoteText(lpchText, count) + ", " + RectText(given) + ", " +
                    FormatText(format) + ") = " + std::to_string(result);
    if (format & DT_CALCRECT) s += " " + RectText(*lprc);
    Rec(*dc, s);
  }
  return result;
}
