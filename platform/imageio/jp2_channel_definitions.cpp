/*
 * Parses the payload of a channel definitions box into records of channel, type and association,
 * and turns them into a channel order in two ways. One places each colour directly and fills the
 * gaps with the remaining channels; the other replays the swaps a decoder makes, record by record.
 * Both first run the same reading and checking steps, and their later indexing by channel and by
 * association - 1 relies on those checks.
 */
#include "platform/imageio/jp2_channel_definitions.h"

#include <utility>

#include "platform/codec/byte_reader.h"

namespace image_source_formats {
namespace {

// An association: 0 the whole picture, 65535 nothing, else the colour counted from 1.
constexpr uint16_t kWholePicture = 0;
constexpr uint16_t kNoAssociation = 65535;
constexpr uint32_t kUnplaced = UINT32_MAX;

struct ChannelDefinition {
  uint16_t channel = 0;
  uint16_t type = 0;
  uint16_t association = 0;

  bool names_colour() const {
    return association != kWholePicture && association != kNoAssociation;
  }
};

// The payload is a 16-bit count and then 6 bytes a record. A count larger than the payload holds
// ends the loop at the overrun and gives nullopt, as a count of zero does; bytes after the last
// record are ignored.
std::optional<std::vector<ChannelDefinition>> read_definitions(std::span<const uint8_t> payload) {
  ByteReader in(payload.data(), payload.size(), kByteOrderMotorola);
  const uint16_t count = in.u16();
  std::vector<ChannelDefinition> definitions;
  for (uint32_t i = 0; i < count && !in.overrun(); ++i) {
    ChannelDefinition definition;
    definition.channel = in.u16();
    definition.type = in.u16();
    definition.association = in.u16();
    definitions.push_back(definition);
  }
  if (in.overrun() || definitions.empty()) return std::nullopt;
  return definitions;
}

// Repeated definitions of a channel pass, but each channel needs at least one. Colours count from
// 1, so with 3 channels association 3 passes and 4 fails. The colour limit holds for opacity
// channels too, as the type is not looked at.
bool fit(const std::vector<ChannelDefinition>& definitions, uint32_t channels) {
  std::vector<bool> defined(channels, false);
  for (const ChannelDefinition& definition : definitions) {
    if (definition.channel >= channels ||
        (definition.names_colour() && definition.association > channels))
      return false;
    defined[definition.channel] = true;
  }
  for (const bool known : defined)
    if (!known) return false;
  return true;
}

}  // namespace

std::optional<Jp2ChannelOrder> jp2_channel_order(std::span<const uint8_t> payload,
                                                 uint32_t channels) {
  const std::optional<std::vector<ChannelDefinition>> definitions = read_definitions(payload);
  if (!definitions || !fit(*definitions, channels)) return std::nullopt;
  std::vector<uint16_t> type_of(channels, kJp2ColourChannel);
  std::vector<uint32_t> held(channels, kUnplaced);  // by position, the channel placed there
  std::vector<bool> placed(channels, false);
  for (const ChannelDefinition& definition : *definitions) {
    // When a channel is defined twice its last type stays, whereas its first colour place stays.
    type_of[definition.channel] = definition.type;
    if (definition.type != kJp2ColourChannel || !definition.names_colour()) continue;
    // A colour claimed twice goes to its first channel.
    const uint32_t position = definition.association - 1u;
    if (held[position] == kUnplaced && !placed[definition.channel]) {
      held[position] = definition.channel;
      placed[definition.channel] = true;
    }
  }
  Jp2ChannelOrder result;
  uint32_t next = 0;  // the next channel not placed by its colour
  for (uint32_t position = 0; position < channels; ++position) {
    // Each placed channel fills exactly one position, so while a position is empty an unplaced
    // channel remains and the search for it ends inside the vector. With channel 0 as opacity and
    // channels 1, 2, 3 as colours 1, 2, 3, position 3 is left empty and takes channel 0: the order
    // is 1, 2, 3, 0.
    if (held[position] == kUnplaced) {
      while (placed[next]) ++next;
      held[position] = next;
      placed[next] = true;
    }
    result.order.push_back(held[position]);
    result.types.push_back(type_of[held[position]]);
  }
  return result;
}

std::optional<Jp2ChannelOrder> jp2_decoder_channel_order(std::span<const uint8_t> payload,
                                                         uint32_t channels) {
  const std::optional<std::vector<ChannelDefinition>> definitions = read_definitions(payload);
  if (!definitions || !fit(*definitions, channels)) return std::nullopt;
  Jp2ChannelOrder result;
  result.order.resize(channels);
  result.types.assign(channels, kJp2ColourChannel);
  // A definition follows its channel wherever a swap moves it.
  std::vector<uint32_t> position(channels);
  // `position` is the inverse of `order`, and both must change together at each swap.
  for (uint32_t c = 0; c < channels; ++c) result.order[c] = position[c] = c;
  for (const ChannelDefinition& definition : *definitions) {
    const uint32_t at = position[definition.channel];
    if (definition.names_colour() && definition.type == kJp2ColourChannel &&
        at != definition.association - 1u) {
      const uint32_t place = definition.association - 1u;
      std::swap(result.order[at], result.order[place]);
      std::swap(result.types[at], result.types[place]);
      position[result.order[at]] = at;
      position[result.order[place]] = place;
    }
    // `at` was read before the swap, so after one it is the displaced channel's place. In the
    // example of opacity channel 0 and colours 1 to 3, channel 1 swaps with channel 0 and
    // overwrites its opacity type: the order ends as 1, 2, 3, 0 with four colour types.
    result.types[at] = definition.type;
  }
  return result;
}

}  // namespace image_source_formats
