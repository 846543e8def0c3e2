// Arbitrary terminal input: decoding always makes progress, never reads past
// the bytes, and every key is one byte or 0 and a scan code.
// Inputs of up to 256 bytes (fuzz/key_decoder_fuzz.options): a key is at
// most a few bytes and each is decoded alone, so longer inputs only repeat.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "console/key_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const bool more_may_follow = size > 0 && data[0] % 2 == 0;
  while (!bytes.empty()) {
    const kveltar::DecodedKey decoded = kveltar::decode_key(bytes, more_may_follow);
    using Kind = kveltar::DecodedKey::Kind;
    if (decoded.kind == Kind::ESCAPE_UNFINISHED && !more_may_follow) std::abort();
    if (decoded.kind == Kind::ESCAPE_UNFINISHED || decoded.kind == Kind::CHARACTER_UNFINISHED)
      break;
    if (decoded.kind == Kind::NONE) std::abort();
    if (decoded.length == 0 || decoded.length > bytes.size()) std::abort();
    const std::size_t key_size = decoded.key.size();
    if (key_size > 2 || (key_size == 2 && decoded.key[0] != '\0')) std::abort();
    bytes.remove_prefix(decoded.length);
  }
  return 0;
}
