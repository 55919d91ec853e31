#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// A JP2 file's channel definitions: which colour of the colour space, or which opacity, each
// channel of the picture is. OpenJPEG applies them with the rest of the JP2 header; where the
// reader applies the palette itself, they are applied to the palette's channels here.
namespace image_source_formats {

// A channel's type, as the definitions give it: 0 a colour, 1 opacity, 2 premultiplied
// opacity, 65535 not said.
inline constexpr uint16_t kJp2ColourChannel = 0;

// The picture's channels in the order of their colours: position p holds channel order[p],
// whose type is types[p].
struct Jp2ChannelOrder {
  std::vector<uint32_t> order;
  std::vector<uint16_t> types;
};

// The order the definitions box's payload gives `channels` channels: each colour channel in the
// place of the colour it is associated with, the others after them as they come. Nullopt when
// the payload cannot be read whole, names a channel or colour past the channels, or leaves a
// channel undefined, which the decoder refuses in a file without a palette too.
std::optional<Jp2ChannelOrder> jp2_channel_order(std::span<const uint8_t> definitions,
                                                 uint32_t channels);

// The order OpenJPEG leaves `channels` components in when it applies the definitions to them:
// in the definitions' order, each colour channel swaps places with the component in its
// colour's place, and the component then in the channel's place takes the channel's type (an
// opacity displaced by a colour loses its type). Nullopt where jp2_channel_order gives none.
std::optional<Jp2ChannelOrder> jp2_decoder_channel_order(std::span<const uint8_t> definitions,
                                                         uint32_t channels);

}  // namespace image_source_formats
