#pragma once
// Reference-counted handle of the runtime's objects. Shared ownership is what the runtime's own handles give:
// an object lives as long as any holder keeps it.

#include <memory>

template <class T>
using CefRefPtr = std::shared_ptr<T>;
