// Storage for exactly one object whose construction and destruction happen
// at explicit points (the application's set-up and teardown) rather than at
// static initialisation and process exit. There is no constructed-flag:
// using the object outside a setup/teardown pair is a programming error.
#pragma once

#include <cstdint>
#include <new>

template <typename T> class inplace {
public:
  void setup() { ::new ((void*)m_buf) T(); }
  // Through the virtual destructor of the screen and window classes.
  void teardown() { get()->~T(); }

  T* operator->() { return get(); }
  const T* operator->() const { return get(); }
  T& operator*() { return *get(); }
  const T& operator*() const { return *get(); }
  operator T*() { return get(); }

private:
  T* get() { return std::launder(reinterpret_cast<T*>(m_buf)); }
  const T* get() const {
    return std::launder(reinterpret_cast<const T*>(m_buf));
  }

  // 32-bit words, aligned for T: on the host a screen holds pointers.
  alignas(
      T) uint32_t m_buf[(sizeof(T) + sizeof(uint32_t) - 1) / sizeof(uint32_t)];
};
