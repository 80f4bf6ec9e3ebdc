/*
 * Packs a process message's origin and arguments into one byte string wrapped in a GVariant, and
 * unpacks it on the other side. Writer appends each number as its in-memory bytes and each text as
 * a u32 length followed by the bytes. Reader consumes the same layout from the front of a view and
 * latches any failure. Fields are found only by position, so EncodeProcessMessage and
 * DecodeProcessMessage must write and read them in the same order.
 */
#include "browser/process_message_codec.h"

#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "browser/cef_value.h"
#include "platform/text/text.h"

namespace cefrt {

namespace {

class Writer {
 public:
  template <typename T>
  void Put(T value) {
    // Only numbers and chars are allowed, and their bytes are copied as they lie in memory:
    // Put('b') adds one byte, Put<uint32_t> adds four.
    static_assert(std::is_arithmetic_v<T>);
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    bytes_.append(bytes, sizeof(T));
  }
  void PutText(std::string_view text) {
    Put(static_cast<uint32_t>(text.size()));
    bytes_.append(text);
  }
  std::string& bytes() { return bytes_; }

 private:
  std::string bytes_;
};

// Reads what Writer wrote; every read past the end or of a malformed value makes the reader fail for good.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : rest_(bytes) {}

  template <typename T>
  T Get() {
    // On a short read the value stays zero and failed_ stays set, so callers may read on and check
    // once at the end.
    T value{};
    if (rest_.size() < sizeof(T)) {
      failed_ = true;
      return value;
    }
    std::memcpy(&value, rest_.data(), sizeof(T));
    rest_.remove_prefix(sizeof(T));
    return value;
  }
  bool GetFlag() {
    const auto flag = Get<uint8_t>();
    if (flag > 1) failed_ = true;
    return flag == 1;
  }
  std::string_view GetText() {
    const auto size = Get<uint32_t>();
    if (failed_ || rest_.size() < size) {
      failed_ = true;
      return {};
    }
    // Returns a view into the input bytes, not a copy, so it lives only as long as the parameters.
    std::string_view text = rest_.substr(0, size);
    rest_.remove_prefix(size);
    return text;
  }
  bool failed() const { return failed_; }
  bool AtEnd() const { return rest_.empty(); }

 private:
  std::string_view rest_;
  bool failed_ = false;
};

bool PutArgument(Writer& out, const CefListValue& list, size_t index) {
  switch (list.GetType(index)) {
    case VTYPE_BOOL:
      out.Put('b');
      out.Put<uint8_t>(list.GetBool(index) ? 1 : 0);
      return true;
    case VTYPE_INT:
      out.Put('i');
      out.Put<int32_t>(list.GetInt(index));
      return true;
    case VTYPE_DOUBLE:
      out.Put('d');
      out.Put(list.GetDouble(index));
      return true;
    case VTYPE_STRING:
      out.Put('s');
      out.PutText(platform::text::WideToUtf8(list.GetString(index)));
      return true;
    default: return false;
  }
}

bool GetArgument(Reader& in, CefListValue& list, size_t index) {
  // A read past the end yields char 0, which falls to default, so a message cut short before a tag
  // is refused here.
  switch (in.Get<char>()) {
    case 'b': list.SetBool(index, in.GetFlag()); break;
    case 'i': list.SetInt(index, in.Get<int32_t>()); break;
    case 'd': list.SetDouble(index, in.Get<double>()); break;
    case 's': list.SetString(index, CefString(platform::text::Utf8ToWide(in.GetText()))); break;
    default: return false;
  }
  return !in.failed();
}

}  // namespace

GVariant* EncodeProcessMessage(const CefProcessMessage& message, const MessageOrigin& origin) {
  auto out = std::make_unique<Writer>();
  out->PutText(origin.url);
  out->Put(origin.process);
  out->Put(origin.document);
  out->Put(origin.frame);
  out->Put<uint8_t>(origin.main_frame ? 1 : 0);
  const CefListValue& arguments = *message.GetArgumentList();
  out->Put(static_cast<uint32_t>(arguments.GetSize()));
  for (size_t i = 0; i < arguments.GetSize(); ++i)
    if (!PutArgument(*out, arguments, i)) return nullptr;
  // The variant takes the bytes as they are, without a copy.
  std::string& bytes = out->bytes();
  // The GBytes points into the writer's string and deletes the Writer through this function once
  // its last reference goes. release hands it that ownership, while an early return above leaves
  // the unique_ptr to free the writer.
  GBytes* shared = g_bytes_new_with_free_func(bytes.data(), bytes.size(),
                                              [](gpointer writer) { delete static_cast<Writer*>(writer); },
                                              out.release());
  GVariant* parameters = g_variant_new_from_bytes(G_VARIANT_TYPE_BYTESTRING, shared, TRUE);
  // The variant keeps its own reference to the bytes, so this one is dropped.
  g_bytes_unref(shared);
  return parameters;
}

std::optional<DecodedMessage> DecodeProcessMessage(const char* name, GVariant* parameters) {
  if (!name || !parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE_BYTESTRING)) return std::nullopt;
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_variant_get_fixed_array(parameters, &size, 1));
  Reader in(std::string_view(data ? data : "", data ? size : 0));
  DecodedMessage decoded{CefProcessMessage::Create(CefString(name)), {}};
  decoded.origin.url = std::string(in.GetText());
  decoded.origin.process = in.Get<uint64_t>();
  decoded.origin.document = in.Get<uint64_t>();
  decoded.origin.frame = in.Get<int64_t>();
  decoded.origin.main_frame = in.GetFlag();
  const auto count = in.Get<uint32_t>();
  CefListValue& arguments = *decoded.message->GetArgumentList();
  // Each argument needs at least its tag byte, so a huge count fails once the bytes run out
  // instead of looping that many times.
  for (uint32_t i = 0; i < count && !in.failed(); ++i)
    if (!GetArgument(in, arguments, i)) return std::nullopt;
  // Bytes left over after the last argument also make the message invalid.
  if (in.failed() || !in.AtEnd()) return std::nullopt;
  return decoded;
}

}  // namespace cefrt
