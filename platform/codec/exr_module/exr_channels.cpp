#include "platform/codec/exr_module/exr_channels.h"

#include <ImfChannelList.h>

namespace {

bool has_channel(const Imf::Header& header, const std::string& name) {
  return header.channels().findChannel(name) != nullptr;
}

}  // namespace

std::string exr_layer_channel(const std::string& layer, const char* channel) {
  return layer.empty() ? std::string(channel) : layer + "." + channel;
}

std::optional<std::string> exr_rgb_layer(const Imf::Header& header) {
  // Any plain colour or luminance channel is read by the RGBA interface, which fills the others.
  for (const char* plain : {"R", "G", "B", "Y"})
    if (has_channel(header, plain)) return std::string();
  // The channel list is sorted by name: its layers come in that order.
  for (auto channel = header.channels().begin(); channel != header.channels().end(); ++channel) {
    const std::string name = channel.name();
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || name.substr(dot + 1) != "R") continue;
    const std::string layer = name.substr(0, dot);
    if (has_channel(header, exr_layer_channel(layer, "G")) &&
        has_channel(header, exr_layer_channel(layer, "B")))
      return layer;
  }
  return std::nullopt;
}
