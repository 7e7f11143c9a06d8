// A display whose vertical blank the engine can see, for a machine without a graphics card.
//
// Loaded with LD_PRELOAD (alone) into the program under test only: it clears LD_PRELOAD at
// once, so that the processes the program starts do not load it (nor would the program, if
// it were started through a wrapper such as `timeout`). It adds one DRM device with a primary
// node to what libdrm lists to the engine, and answers libdrm's mode-setting and vblank calls
// for that node itself: one connected connector whose physical size is the one the monitor
// has on the test display, one encoder, one CRTC, and vertical blanks that come at a fixed
// rate, ticking on the monotonic clock. Every other caller, device and file descriptor goes
// to the real libdrm.
//
// Environment:
//   FAKE_VBLANK_HZ   the rate of the vertical blanks, 1..1000 (the test display's refresh)
//   FAKE_VBLANK_MM   the monitor's physical size, "<width>x<height>" in millimetres, as GDK
//                    reports it (a connector is taken for a monitor only when the sizes match)
// Without them the library changes nothing.
#include <dlfcn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <xf86drm.h>
#include <xf86drmMode.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t kCrtcId = 41;
constexpr uint32_t kConnectorId = 42;
constexpr uint32_t kEncoderId = 43;

struct Fake {
  bool on = false;
  int fd = -1;             // the node's own file: a memory file, opened again by path
  dev_t dev = 0;
  ino_t ino = 0;
  char path[64] = {};      // the primary node's path, "/proc/self/fd/<fd>"
  unsigned hz = 0;
  uint32_t mm_width = 0;
  uint32_t mm_height = 0;
  int64_t epoch_ns = 0;    // blank number 0
  int64_t period_ns = 0;
};

Fake g_fake;

int64_t now_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

bool is_fake(int fd) {
  if (!g_fake.on || fd < 0) return false;
  struct stat st{};
  return fstat(fd, &st) == 0 && st.st_dev == g_fake.dev && st.st_ino == g_fake.ino;
}

// Whether `address` lies in the engine's own library. Only the engine is shown the fake
// node: the GL driver would otherwise try to drive it, and warn.
bool in_engine(const void* address) {
  Dl_info info{};
  return dladdr(address, &info) && info.dli_fname && strstr(info.dli_fname, "libwebkit2gtk");
}

template <typename F>
F real(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

__attribute__((constructor)) void start() {
  unsetenv("LD_PRELOAD");
  const char* hz = getenv("FAKE_VBLANK_HZ");
  const char* mm = getenv("FAKE_VBLANK_MM");
  if (!hz || !mm) return;
  char* end = nullptr;
  const unsigned long rate = strtoul(hz, &end, 10);
  unsigned width = 0;
  unsigned height = 0;
  if (*end != '\0' || rate < 1 || rate > 1000 || sscanf(mm, "%ux%u", &width, &height) != 2) {
    fprintf(stderr, "fake_vblank: FAKE_VBLANK_HZ=%s FAKE_VBLANK_MM=%s not understood\n", hz, mm);
    return;
  }
  const int fd = memfd_create("fake-drm-card", MFD_CLOEXEC);
  struct stat st{};
  if (fd < 0 || fstat(fd, &st) != 0) {
    fprintf(stderr, "fake_vblank: no memory file: %s\n", strerror(errno));
    return;
  }
  g_fake.fd = fd;
  g_fake.dev = st.st_dev;
  g_fake.ino = st.st_ino;
  snprintf(g_fake.path, sizeof g_fake.path, "/proc/self/fd/%d", fd);
  g_fake.hz = static_cast<unsigned>(rate);
  g_fake.mm_width = width;
  g_fake.mm_height = height;
  g_fake.period_ns = 1000000000 / static_cast<int64_t>(rate);
  g_fake.epoch_ns = now_ns();
  g_fake.on = true;
}

// One allocation, as libdrm makes them, so that drmFreeDevice's single free() releases it.
// The device sits on a PCI bus: for that bus libdrm frees nothing but the block.
struct DeviceBlock {
  drmDevice device;
  char* nodes[DRM_NODE_MAX];
  drmPciBusInfo bus;
  drmPciDeviceInfo info;
  char path[64];
};

drmDevicePtr new_fake_device() {
  auto* block = static_cast<DeviceBlock*>(calloc(1, sizeof(DeviceBlock)));
  if (!block) return nullptr;
  memcpy(block->path, g_fake.path, sizeof block->path);
  block->nodes[DRM_NODE_PRIMARY] = block->path;
  block->device.nodes = block->nodes;
  block->device.available_nodes = 1 << DRM_NODE_PRIMARY;
  block->device.bustype = DRM_BUS_PCI;
  block->bus.bus = 0xfe;
  block->device.businfo.pci = &block->bus;
  block->info.vendor_id = 0xffff;  // no vendor
  block->info.device_id = 0xffff;
  block->device.deviceinfo.pci = &block->info;
  return &block->device;
}

drmModeModeInfo fake_mode() {
  drmModeModeInfo mode{};
  mode.hdisplay = 1920;
  mode.hsync_start = 1930;
  mode.hsync_end = 1940;
  mode.htotal = 2000;
  mode.vdisplay = 1200;
  mode.vsync_start = 1205;
  mode.vsync_end = 1210;
  mode.vtotal = 1250;
  mode.clock = g_fake.hz * 2000u * 1250u / 1000u;  // kHz
  mode.vrefresh = g_fake.hz;
  mode.type = DRM_MODE_TYPE_PREFERRED | DRM_MODE_TYPE_DRIVER;
  snprintf(mode.name, sizeof mode.name, "1920x1200");
  return mode;
}

template <typename T>
T* new_array(const T* items, int count) {
  auto* out = static_cast<T*>(malloc(sizeof(T) * static_cast<size_t>(count)));
  if (out) memcpy(out, items, sizeof(T) * static_cast<size_t>(count));
  return out;
}

}  // namespace

// The objects below are made with malloc, field by field, as libdrm's own are: libdrm's
// drmModeFree* functions release them.

int drmGetDevices2(uint32_t flags, drmDevicePtr devices[], int max_devices) {
  using Fn = int (*)(uint32_t, drmDevicePtr[], int);
  static const Fn next = real<Fn>("drmGetDevices2");
  if (!g_fake.on || !in_engine(__builtin_return_address(0))) {
    return next ? next(flags, devices, max_devices) : -ENODEV;
  }
  if (!devices) {
    const int others = next ? next(flags, nullptr, 0) : 0;
    return (others > 0 ? others : 0) + 1;
  }
  if (max_devices < 1) return 0;
  // The fake node comes first: it is the display the test means.
  drmDevicePtr fake = new_fake_device();
  if (!fake) return -ENOMEM;
  devices[0] = fake;
  const int others = (next && max_devices > 1) ? next(flags, devices + 1, max_devices - 1) : 0;
  return 1 + (others > 0 ? others : 0);
}

drmModeResPtr drmModeGetResources(int fd) {
  using Fn = drmModeResPtr (*)(int);
  static const Fn next = real<Fn>("drmModeGetResources");
  if (!is_fake(fd)) return next ? next(fd) : nullptr;
  auto* res = static_cast<drmModeRes*>(calloc(1, sizeof(drmModeRes)));
  if (!res) return nullptr;
  res->count_crtcs = 1;
  res->crtcs = new_array(&kCrtcId, 1);
  res->count_connectors = 1;
  res->connectors = new_array(&kConnectorId, 1);
  res->count_encoders = 1;
  res->encoders = new_array(&kEncoderId, 1);
  res->max_width = 16384;
  res->max_height = 16384;
  return res;
}

drmModeConnectorPtr drmModeGetConnector(int fd, uint32_t connector_id) {
  using Fn = drmModeConnectorPtr (*)(int, uint32_t);
  static const Fn next = real<Fn>("drmModeGetConnector");
  if (!is_fake(fd)) return next ? next(fd, connector_id) : nullptr;
  if (connector_id != kConnectorId) return nullptr;
  auto* connector = static_cast<drmModeConnector*>(calloc(1, sizeof(drmModeConnector)));
  if (!connector) return nullptr;
  const drmModeModeInfo mode = fake_mode();
  connector->connector_id = kConnectorId;
  connector->encoder_id = kEncoderId;
  connector->connector_type = DRM_MODE_CONNECTOR_DisplayPort;
  connector->connector_type_id = 1;
  connector->connection = DRM_MODE_CONNECTED;
  connector->mmWidth = g_fake.mm_width;
  connector->mmHeight = g_fake.mm_height;
  connector->subpixel = DRM_MODE_SUBPIXEL_UNKNOWN;
  connector->count_modes = 1;
  connector->modes = new_array(&mode, 1);
  connector->count_encoders = 1;
  connector->encoders = new_array(&kEncoderId, 1);
  return connector;
}

drmModeEncoderPtr drmModeGetEncoder(int fd, uint32_t encoder_id) {
  using Fn = drmModeEncoderPtr (*)(int, uint32_t);
  static const Fn next = real<Fn>("drmModeGetEncoder");
  if (!is_fake(fd)) return next ? next(fd, encoder_id) : nullptr;
  if (encoder_id != kEncoderId) return nullptr;
  auto* encoder = static_cast<drmModeEncoder*>(calloc(1, sizeof(drmModeEncoder)));
  if (!encoder) return nullptr;
  encoder->encoder_id = kEncoderId;
  encoder->encoder_type = DRM_MODE_ENCODER_TMDS;
  encoder->crtc_id = kCrtcId;
  encoder->possible_crtcs = 1;
  return encoder;
}

drmModeCrtcPtr drmModeGetCrtc(int fd, uint32_t crtc_id) {
  using Fn = drmModeCrtcPtr (*)(int, uint32_t);
  static const Fn next = real<Fn>("drmModeGetCrtc");
  if (!is_fake(fd)) return next ? next(fd, crtc_id) : nullptr;
  if (crtc_id != kCrtcId) return nullptr;
  auto* crtc = static_cast<drmModeCrtc*>(calloc(1, sizeof(drmModeCrtc)));
  if (!crtc) return nullptr;
  crtc->crtc_id = kCrtcId;
  crtc->mode_valid = 1;
  crtc->mode = fake_mode();
  crtc->width = crtc->mode.hdisplay;
  crtc->height = crtc->mode.vdisplay;
  return crtc;
}

// Waits for blank number `sequence` (absolute) or the `sequence`-th blank from now
// (relative); answers with the blank's number and time. Blank n falls at epoch + n * period.
int drmWaitVBlank(int fd, drmVBlankPtr vbl) {
  using Fn = int (*)(int, drmVBlankPtr);
  static const Fn next = real<Fn>("drmWaitVBlank");
  if (!is_fake(fd)) return next ? next(fd, vbl) : -EINVAL;
  if (!vbl) return -EINVAL;
  const unsigned type = vbl->request.type;
  if (type & DRM_VBLANK_EVENT) return -EINVAL;  // no event channel on this node
  const int64_t current = (now_ns() - g_fake.epoch_ns) / g_fake.period_ns;
  int64_t target = (type & DRM_VBLANK_RELATIVE) ? current + vbl->request.sequence
                                                : static_cast<int64_t>(vbl->request.sequence);
  if (target < current) target = current;
  const int64_t at = g_fake.epoch_ns + target * g_fake.period_ns;
  timespec wake{static_cast<time_t>(at / 1000000000), static_cast<long>(at % 1000000000)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr) == EINTR) {
  }
  vbl->reply.type = static_cast<drmVBlankSeqType>(type);
  vbl->reply.sequence = static_cast<unsigned>(target);
  vbl->reply.tval_sec = static_cast<long>(at / 1000000000);
  vbl->reply.tval_usec = static_cast<long>((at % 1000000000) / 1000);
  return 0;
}
