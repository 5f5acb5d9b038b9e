// The network peers of the platform's network tests, shared with the download engine's tests:
// our HTTP test server (plain and TLS), the FTP test server and tinyproxy. The server scripts
// stay beside the platform's tests, where this build of the helpers finds them.
#undef NV_TEST_DATA_DIR
#define NV_TEST_DATA_DIR NV_SOURCE_DIR "/platform/tests/inet"
#include "platform/tests/inet/peers.cpp"
