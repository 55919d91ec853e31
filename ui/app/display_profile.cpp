#include "ui/app/display_profile.h"

#include <cstdlib>
#include <memory>
#include <span>

#include <xcb/xcb.h>
#include <QGuiApplication>

namespace {

// Far above any display profile; a larger property is not read.
constexpr uint32_t kMaxProfileWords = (64u << 20) / 4;

struct XcbReplyDeleter {
  void operator()(void* reply) const noexcept { std::free(reply); }
};

}  // namespace

IccProfileHandle displayProfileFromX11() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!x11 || !x11->connection()) return nullptr;
  xcb_connection_t* connection = x11->connection();
  const xcb_setup_t* setup = xcb_get_setup(connection);
  const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
  if (screens.rem == 0) return nullptr;
  static constexpr char kAtomName[] = "_ICC_PROFILE";
  std::unique_ptr<xcb_intern_atom_reply_t, XcbReplyDeleter> atom(xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 1, sizeof kAtomName - 1, kAtomName), nullptr));
  if (!atom || atom->atom == XCB_ATOM_NONE) return nullptr;
  std::unique_ptr<xcb_get_property_reply_t, XcbReplyDeleter> property(
      xcb_get_property_reply(connection,
                             xcb_get_property(connection, 0, screens.data->root, atom->atom,
                                              XCB_ATOM_CARDINAL, 0, kMaxProfileWords),
                             nullptr));
  if (!property || property->format != 8) return nullptr;
  const int length = xcb_get_property_value_length(property.get());
  if (length <= 0) return nullptr;
  const auto* bytes = static_cast<const uint8_t*>(xcb_get_property_value(property.get()));
  return icc_profile_create(std::span<const uint8_t>(bytes, static_cast<size_t>(length)));
}
