// Gives the test display a refresh rate: the first monitor of the X screen is switched to a
// mode of its present size at the given rate (RandR), kept after this program ends. Prints
// the monitor's physical size in millimetres, "<width>x<height>", as GDK reads it.
//
//   display_refresh <hz>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

struct CloseDisplay {
  void operator()(Display* d) const { XCloseDisplay(d); }
};
struct FreeResources {
  void operator()(XRRScreenResources* r) const { XRRFreeScreenResources(r); }
};
struct FreeOutput {
  void operator()(XRROutputInfo* o) const { XRRFreeOutputInfo(o); }
};
struct FreeCrtc {
  void operator()(XRRCrtcInfo* c) const { XRRFreeCrtcInfo(c); }
};
struct FreeMonitors {
  void operator()(XRRMonitorInfo* m) const { XRRFreeMonitors(m); }
};

int fail(const char* what) {
  fprintf(stderr, "display_refresh: %s\n", what);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  char* end = nullptr;
  const unsigned long hz = argc == 2 ? strtoul(argv[1], &end, 10) : 0;
  if (argc != 2 || *end != '\0' || hz < 1 || hz > 1000) return fail("usage: display_refresh <hz 1..1000>");
  std::unique_ptr<Display, CloseDisplay> display(XOpenDisplay(nullptr));
  if (!display) return fail("cannot open the display");
  Display* d = display.get();
  const Window root = DefaultRootWindow(d);
  int event_base = 0;
  int error_base = 0;
  if (!XRRQueryExtension(d, &event_base, &error_base)) return fail("no RandR on the display");

  std::unique_ptr<XRRScreenResources, FreeResources> res(XRRGetScreenResourcesCurrent(d, root));
  if (!res || res->noutput < 1) return fail("the screen has no output");
  RROutput output = res->outputs[0];
  std::unique_ptr<XRROutputInfo, FreeOutput> out(XRRGetOutputInfo(d, res.get(), output));
  if (!out || !out->crtc) return fail("the first output has no CRTC");
  std::unique_ptr<XRRCrtcInfo, FreeCrtc> crtc(XRRGetCrtcInfo(d, res.get(), out->crtc));
  if (!crtc) return fail("cannot read the CRTC");

  // Totals chosen so that dot clock / (htotal * vtotal) is exactly `hz`.
  XRRModeInfo mode{};
  std::string name = std::to_string(crtc->width) + "x" + std::to_string(crtc->height) + "@" +
                     std::to_string(hz);
  mode.width = crtc->width;
  mode.height = crtc->height;
  mode.hSyncStart = crtc->width + 16;
  mode.hSyncEnd = crtc->width + 48;
  mode.hTotal = crtc->width + 80;
  mode.vSyncStart = crtc->height + 3;
  mode.vSyncEnd = crtc->height + 9;
  mode.vTotal = crtc->height + 50;
  mode.dotClock = hz * mode.hTotal * mode.vTotal;
  mode.name = name.data();
  mode.nameLength = static_cast<unsigned>(name.size());

  // Modes belong to the client that made them: keep them when this program ends.
  XSetCloseDownMode(d, RetainPermanent);
  const RRMode id = XRRCreateMode(d, root, &mode);
  XRRAddOutputMode(d, output, id);
  if (XRRSetCrtcConfig(d, res.get(), out->crtc, CurrentTime, crtc->x, crtc->y, id, crtc->rotation,
                       &output, 1) != RRSetConfigSuccess) {
    return fail("the display refused the mode");
  }
  XSync(d, False);

  int count = 0;
  std::unique_ptr<XRRMonitorInfo, FreeMonitors> monitors(XRRGetMonitors(d, root, True, &count));
  if (!monitors || count < 1) return fail("the display lists no monitor");
  printf("%dx%d\n", monitors.get()[0].mwidth, monitors.get()[0].mheight);
  return 0;
}
