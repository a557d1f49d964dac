/* The browser module: the HTTP and WebSocket server (browser_module.h). */
#include "driver/view/browser/browser_module.h"

const vel_browser_api* vel_browser_module(void) { return NULL; }
