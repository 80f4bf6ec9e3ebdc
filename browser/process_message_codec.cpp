#include "browser/process_message_codec.h"

#include "browser/cef_value.h"

namespace cefrt {

namespace {

GVariant* EncodeArgument(const CefListValue& list, size_t index) {
  switch (list.GetType(index)) {
    case VTYPE_BOOL: return g_variant_new_boolean(list.GetBool(index));
    case VTYPE_INT: return g_variant_new_int32(list.GetInt(index));
    case VTYPE_DOUBLE: return g_variant_new_double(list.GetDouble(index));
    case VTYPE_STRING: {
      const std::string text = list.GetString(index).ToString();
      return g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, text.data(), text.size(), 1);
    }
    default: return nullptr;
  }
}

bool DecodeArgument(GVariant* boxed, CefListValue& list, size_t index) {
  GVariant* value = g_variant_get_variant(boxed);
  bool known = true;
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) {
    list.SetBool(index, g_variant_get_boolean(value));
  } else if (g_variant_is_of_type(value, G_VARIANT_TYPE_INT32)) {
    list.SetInt(index, g_variant_get_int32(value));
  } else if (g_variant_is_of_type(value, G_VARIANT_TYPE_DOUBLE)) {
    list.SetDouble(index, g_variant_get_double(value));
  } else if (g_variant_is_of_type(value, G_VARIANT_TYPE_BYTESTRING)) {
    gsize size = 0;
    const auto* bytes = static_cast<const char*>(g_variant_get_fixed_array(value, &size, 1));
    list.SetString(index, CefString(std::string(bytes ? bytes : "", size)));
  } else {
    known = false;
  }
  g_variant_unref(value);
  return known;
}

}  // namespace

GVariant* EncodeProcessMessage(const CefProcessMessage& message) {
  const CefListValue& arguments = *message.GetArgumentList();
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("av"));
  for (size_t i = 0; i < arguments.GetSize(); ++i) {
    GVariant* value = EncodeArgument(arguments, i);
    if (!value) {
      g_variant_builder_clear(&builder);
      return nullptr;
    }
    g_variant_builder_add(&builder, "v", value);
  }
  return g_variant_new("(s@av)", message.sender_url().c_str(), g_variant_builder_end(&builder));
}

CefRefPtr<CefProcessMessage> DecodeProcessMessage(const char* name, GVariant* parameters) {
  if (!name || !parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE(kMessageParameterType))) return nullptr;
  auto message = CefProcessMessage::Create(CefString(std::string(name)));
  const char* sender = nullptr;
  GVariant* arguments = nullptr;
  g_variant_get(parameters, "(&s@av)", &sender, &arguments);
  message->set_sender_url(sender);
  bool complete = true;
  const size_t count = g_variant_n_children(arguments);
  for (size_t i = 0; i < count && complete; ++i) {
    GVariant* boxed = g_variant_get_child_value(arguments, i);
    complete = DecodeArgument(boxed, *message->GetArgumentList(), i);
    g_variant_unref(boxed);
  }
  g_variant_unref(arguments);
  return complete ? message : nullptr;
}

}  // namespace cefrt
