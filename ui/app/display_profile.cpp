/*
 * Reads the screens' ICC profiles from properties of the X root window and reports when one
 * changes. The constructor takes Qt's own X connection, asks for property events and installs the
 * object as a native event filter. atomOf maps a screen number to its property for both the
 * reading in screenProfile and the matching in nativeEventFilter. A null connection_ marks the
 * state without X11, in which no filter is installed and no request is sent.
 */
#include "ui/app/display_profile.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>

#include <xcb/xcb.h>
#include <QGuiApplication>

namespace {

// Far above any display profile; a larger property is not read.
constexpr uint32_t kMaxProfileWords = (64u << 20) / 4;
constexpr uint8_t kByteFormat = 8;
// The event code without the bit that marks events sent by another client.
constexpr uint8_t kEventCodeMask = 0x7F;

// xcb allocates its replies with malloc and leaves them to the caller, so they must be released
// with free, not delete.
struct XcbReplyDeleter {
  void operator()(void* reply) const noexcept { std::free(reply); }
};
template <typename Reply>
using XcbReply = std::unique_ptr<Reply, XcbReplyDeleter>;

}  // namespace

X11ScreenProfiles::X11ScreenProfiles(std::function<void(int screen)> changed)
    : changed_(std::move(changed)) {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!x11 || !x11->connection()) return;
  const xcb_screen_iterator_t roots = xcb_setup_roots_iterator(xcb_get_setup(x11->connection()));
  if (roots.rem == 0) return;
  connection_ = x11->connection();
  root_ = roots.data->root;
  // The root window's property changes come to this client too, whatever else it asked for.
  const XcbReply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
      connection_, xcb_get_window_attributes(connection_, root_), nullptr));
  // Setting the mask replaces this client's whole selection on the window. Qt shares the
  // connection, so the bits already chosen are kept and the new one is added.
  if (attributes && !(attributes->your_event_mask & XCB_EVENT_MASK_PROPERTY_CHANGE)) {
    const uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection_);
  }
  qGuiApp->installNativeEventFilter(this);
}

X11ScreenProfiles::~X11ScreenProfiles() {
  // The filter was installed only if connection_ is set, and the application object may already be
  // gone.
  if (connection_ && qGuiApp) qGuiApp->removeNativeEventFilter(this);
}

// Screen 0 uses the bare name and screen 2 gets _ICC_PROFILE_2. The atom is created if it does not
// exist yet, so a property set later can still be matched. A failed request is not stored and is
// tried again on the next call.
uint32_t X11ScreenProfiles::atomOf(int screen) {
  const auto known = atoms_.find(screen);
  if (known != atoms_.end()) return known->second;
  const std::string name =
      screen == 0 ? std::string("_ICC_PROFILE") : "_ICC_PROFILE_" + std::to_string(screen);
  const XcbReply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
      connection_,
      xcb_intern_atom(connection_, 0, static_cast<uint16_t>(name.size()), name.c_str()), nullptr));
  const uint32_t value = atom ? atom->atom : uint32_t{XCB_ATOM_NONE};
  if (value != XCB_ATOM_NONE) atoms_[screen] = value;
  return value;
}

IccProfileHandle X11ScreenProfiles::screenProfile(int screen) {
  if (!connection_ || screen < 0) return nullptr;
  const uint32_t atom = atomOf(screen);
  if (atom == XCB_ATOM_NONE) return nullptr;
  const XcbReply<xcb_get_property_reply_t> property(xcb_get_property_reply(
      connection_,
      xcb_get_property(connection_, 0, root_, atom, XCB_ATOM_CARDINAL, 0, kMaxProfileWords),
      nullptr));
  // A missing property has format 0. Bytes left over mean that the value did not fit the size
  // limit, and a cut-off profile is of no use.
  if (!property || property->format != kByteFormat || property->bytes_after != 0) return nullptr;
  const int length = xcb_get_property_value_length(property.get());
  if (length <= 0) return nullptr;
  const auto* bytes = static_cast<const uint8_t*>(xcb_get_property_value(property.get()));
  return icc_profile_create(std::span<const uint8_t>(bytes, static_cast<size_t>(length)));
}

// Returns false in every case, so that Qt still handles the event itself. The kind of change is
// not looked at, so a deleted property is reported too.
bool X11ScreenProfiles::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (eventType != "xcb_generic_event_t" || !message) return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  // Property notifications have code 28; one sent by another client arrives as 156, and 156 & 0x7F
  // is 28 again.
  if ((event->response_type & kEventCodeMask) != XCB_PROPERTY_NOTIFY) return false;
  const auto* notify = static_cast<const xcb_property_notify_event_t*>(message);
  if (notify->window != root_) return false;
  const int screens = static_cast<int>(QGuiApplication::screens().size());
  // Screen 0 is checked even while Qt lists no screens.
  for (int screen = 0; screen < std::max(screens, 1); ++screen) {
    if (atomOf(screen) == notify->atom) {
      changed_(screen);
      break;
    }
  }
  return false;
}
