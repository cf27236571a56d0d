/*
 * Renders SVG text to PNG bytes with librsvg and cairo, which are opened with dlopen on first use
 * rather than linked. Library resolves a fixed table of function pointers once per process, and
 * the rest of the file calls the libraries only through that table. RenderPng parses the SVG into
 * a handle, sizes an RGB image surface from the document's intrinsic size, draws into it through a
 * cairo context and streams the encoded PNG into a string via Append. Each C object is held by a
 * unique_ptr whose deleter calls the library's own release function.
 */
#include "draw/png_renderer.h"

#include <cairo.h>
#include <dlfcn.h>
#include <librsvg/rsvg.h>

#include <cmath>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace cycleperiod::cli {
namespace {

// The library's file and the Debian package that installs it (the host's
// package depends on it), from the build.
constexpr const char* RsvgName = CYCLEPERIOD_RSVG_SONAME;
constexpr const char* RsvgPackage = CYCLEPERIOD_RSVG_PACKAGE;

// The functions the rendering calls, found in librsvg and the libraries it
// loads (cairo, GObject, GLib); their types come from the headers.
struct Functions {
  // Each pointer takes its type from the header's declaration through decltype, so calls through
  // it are type-checked as direct calls would be.
  decltype(&rsvg_handle_new_from_data) newFromData;
  decltype(&rsvg_handle_get_intrinsic_size_in_pixels) intrinsicSize;
  decltype(&rsvg_handle_render_document) renderDocument;
  decltype(&g_object_unref) objectUnref;
  decltype(&g_error_free) errorFree;
  decltype(&cairo_image_surface_create) imageSurfaceCreate;
  decltype(&cairo_surface_destroy) surfaceDestroy;
  decltype(&cairo_surface_write_to_png_stream) writeToPngStream;
  decltype(&cairo_create) create;
  decltype(&cairo_destroy) destroy;
  decltype(&cairo_status) status;
};

// Throws when dlsym finds no such symbol, naming both the symbol and the package in the message.
template <class F>
void Find(void* library, const char* name, F& function) {
  function = reinterpret_cast<F>(dlsym(library, name));
  if (function == nullptr) {
    throw std::runtime_error(std::string("cannot draw PNG charts: ") + RsvgName + " has no " +
                             name + " (install a current " + RsvgPackage + ")");
  }
}

// Loaded once, by the first thread that draws; never unloaded.
const Functions& Library() {
  static std::once_flag once;
  static Functions f{};
  // If any Find throws, call_once leaves the flag unset, so a later call tries the load again; the
  // library handle itself is never closed.
  std::call_once(once, [] {
    void* rsvg = OpenSharedLibrary(RsvgName, RsvgPackage);
    // The cairo, GObject and GLib names are looked up through the librsvg handle too, because
    // dlsym on a handle also searches that library's dependencies.
    Find(rsvg, "rsvg_handle_new_from_data", f.newFromData);
    Find(rsvg, "rsvg_handle_get_intrinsic_size_in_pixels", f.intrinsicSize);
    Find(rsvg, "rsvg_handle_render_document", f.renderDocument);
    Find(rsvg, "g_object_unref", f.objectUnref);
    Find(rsvg, "g_error_free", f.errorFree);
    Find(rsvg, "cairo_image_surface_create", f.imageSurfaceCreate);
    Find(rsvg, "cairo_surface_destroy", f.surfaceDestroy);
    Find(rsvg, "cairo_surface_write_to_png_stream", f.writeToPngStream);
    Find(rsvg, "cairo_create", f.create);
    Find(rsvg, "cairo_destroy", f.destroy);
    Find(rsvg, "cairo_status", f.status);
  });
  return f;
}

// Cairo's write callback appends each encoded chunk to the std::string passed as the closure, and
// never reports a failure.
cairo_status_t Append(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

void* OpenSharedLibrary(const char* soname, const char* package) {
  // RTLD_NOW resolves every symbol at load time, so an incomplete install fails here; RTLD_LOCAL
  // keeps these symbols out of other libraries' lookups.
  void* library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* why = dlerror();
    throw std::runtime_error(std::string("cannot draw PNG charts: ") + soname +
                             " cannot be loaded (install the Debian package " + package +
                             ", or draw SVG or HTML charts)" +
                             (why ? std::string(": ") + why : ""));
  }
  return library;
}

// Lets a caller load the libraries early, so a missing library is reported before any chart is
// built.
void LoadPngRenderer() { Library(); }

std::string RenderPng(const std::string& svg) {
  const Functions& f = Library();
  // Owners of the C libraries' objects, released on every path.
  const auto unref = [&f](void* p) { f.objectUnref(p); };
  const auto destroySurface = [&f](cairo_surface_t* s) { f.surfaceDestroy(s); };
  const auto destroyContext = [&f](cairo_t* c) { f.destroy(c); };
  // Turns a GError into a runtime_error and frees it; a null error gives "unknown error".
  const auto fail = [&f](GError* error) {
    const std::string why = error ? error->message : "unknown error";
    if (error) f.errorFree(error);
    return std::runtime_error("cannot render the chart: " + why);
  };

  GError* error = nullptr;
  std::unique_ptr<RsvgHandle, decltype(unref)> handle(
      f.newFromData(reinterpret_cast<const guint8*>(svg.data()), static_cast<gsize>(svg.size()),
                    &error),
      unref);
  if (!handle) throw fail(error);
  gdouble width = 0, height = 0;
  // The size must be at least one pixel each way, so a document with zero size or no computable
  // size is refused.
  if (!f.intrinsicSize(handle.get(), &width, &height) || width < 1 || height < 1) {
    throw std::runtime_error("cannot render the chart: it has no size");
  }
  // Fractional sizes round up, so a 640.2 by 480 document gets a 641 by 480 surface and its edge
  // is not cut.
  std::unique_ptr<cairo_surface_t, decltype(destroySurface)> surface(
      f.imageSurfaceCreate(CAIRO_FORMAT_RGB24, static_cast<int>(std::ceil(width)),
                           static_cast<int>(std::ceil(height))),
      destroySurface);
  std::unique_ptr<cairo_t, decltype(destroyContext)> cairo(f.create(surface.get()), destroyContext);
  // cairo_create on a surface that failed to allocate yields a context in an error state, so this
  // one check covers both objects.
  if (f.status(cairo.get()) != CAIRO_STATUS_SUCCESS) {
    throw std::runtime_error("cannot render the chart: no memory for the image");
  }
  // The viewport equals the intrinsic size, so the picture is drawn at 1:1 from the top-left
  // corner.
  const RsvgRectangle viewport{0, 0, width, height};
  if (!f.renderDocument(handle.get(), cairo.get(), &viewport, &error)) throw fail(error);
  std::string png;
  // Append collects the stream into png; the unique_ptrs then release the context, the surface and
  // the handle, in that order.
  if (f.writeToPngStream(surface.get(), &Append, &png) != CAIRO_STATUS_SUCCESS) {
    throw std::runtime_error("cannot render the chart: the PNG could not be encoded");
  }
  return png;
}

}  // namespace cycleperiod::cli
