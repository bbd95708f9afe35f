// The sequence container: 16-bit sizes, a per-type ceiling that keeps the
// element block inside one 64 KB segment, growth by about one half, and an
// assertion for every precondition. It never throws and never shrinks, and
// it moves elements by copy construction followed by destruction, so an
// element type needs only a copy constructor.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <new>

#include "base.h"

// Raw storage work shared by every instance.
namespace aux_vector {

template <typename T> T* allocate(uint_fast16_t n) {
  tessel_assert(n > 0);
  T* p = (T*)::malloc(n * sizeof(T));
  tessel_assert(p);
  return p;
}

template <typename T> void free(T* p) {
  tessel_assert(p);
  ::free((void*)p);
}

template <typename T> void destroy(T* p, uint_fast16_t n) {
  for (uint_fast16_t i = 0; i < n; ++i)
    p[i].~T();
}

template <typename T>
void copy_construct(const T* src, T* dest, uint_fast16_t n) {
  for (uint_fast16_t i = 0; i < n; ++i)
    ::new ((void*)(dest + i)) T(src[i]);
}

template <typename T>
void copy_construct(const T& x, T* dest, uint_fast16_t n) {
  for (uint_fast16_t i = 0; i < n; ++i)
    ::new ((void*)(dest + i)) T(x);
}

// One element into raw storage; the source slot becomes raw storage.
template <typename T> void move(T* src, T* dest) {
  ::new ((void*)dest) T(*src);
  src->~T();
}

// n elements; an overlapping move upward goes last element first, so no
// element is overwritten before it has moved.
template <typename T> void move(T* src, T* dest, uint_fast16_t n) {
  if (src == dest || n == 0)
    return;
  if (n == 1) {
    move(src, dest);
    return;
  }
  if (dest < src || dest >= src + n) {
    for (uint_fast16_t i = 0; i < n; ++i)
      move(src + i, dest + i);
  } else {
    for (uint_fast16_t i = n; i-- > 0;)
      move(src + i, dest + i);
  }
}

} // namespace aux_vector

template <typename T> class vector {
public:
  typedef T value_type;
  typedef segsize_t size_type;
  typedef T* iterator;
  typedef const T* const_iterator;
  typedef T& reference;
  typedef const T& const_reference;

  // The largest count whose block stays below the segment limit.
  static constexpr size_type c_size_max = (65535 - 16) / sizeof(T);
  static_assert(c_size_max > 0, "an element must fit in one segment");

  vector() : m_size(0), m_capacity(0), m_data(nullptr) {}

  // The copy gets the source's capacity, not just its size.
  vector(const vector& o) : m_size(o.m_size), m_capacity(o.m_capacity) {
    tessel_assert(m_size <= m_capacity);
    if (m_capacity) {
      m_data = aux_vector::allocate<T>(m_capacity);
      aux_vector::copy_construct<T>(o.m_data, m_data, m_size);
    } else {
      m_data = nullptr;
    }
  }

  ~vector() {
    tessel_assert((m_size == 0) || m_data);
    if (m_data) {
      aux_vector::destroy(m_data, m_size);
      aux_vector::free(m_data);
    }
    m_data = nullptr;
  }

  // Copies into this vector's own block, which grows if it must.
  vector& operator=(const vector& o) {
    if (this == &o)
      return *this;
    clear();
    reserve(o.m_size);
    aux_vector::copy_construct<T>(o.m_data, m_data, o.m_size);
    m_size = o.m_size;
    return *this;
  }

  void reserve(size_type n) {
    tessel_assert(n <= c_size_max);
    if (m_capacity >= n)
      return;
    T* data = aux_vector::allocate<T>(n);
    tessel_assert(m_data || ((m_size == 0) && (m_capacity == 0)));
    if (m_data) {
      aux_vector::copy_construct<T>(m_data, data, m_size);
      aux_vector::destroy(m_data, m_size);
      aux_vector::free(m_data);
    }
    m_data = data;
    m_capacity = n;
  }

  iterator begin() { return m_data; }
  iterator end() { return m_data + m_size; }
  const_iterator begin() const { return m_data; }
  const_iterator end() const { return m_data + m_size; }
  size_type size() const { return m_size; }
  size_type capacity() const { return m_capacity; }
  bool empty() const { return m_size == 0; }
  T* data() { return m_data; }
  const T* data() const { return m_data; }

  T& operator[](size_type pos) {
    tessel_assert(pos < m_size);
    return m_data[pos];
  }
  const T& operator[](size_type pos) const {
    tessel_assert(pos < m_size);
    return m_data[pos];
  }
  T& front() {
    tessel_assert(m_size > 0);
    return m_data[0];
  }
  const T& front() const {
    tessel_assert(m_size > 0);
    return m_data[0];
  }
  T& back() {
    tessel_assert(m_size > 0);
    return m_data[m_size - 1];
  }
  const T& back() const {
    tessel_assert(m_size > 0);
    return m_data[m_size - 1];
  }

  void push_back(const T& x) {
    tessel_assert(m_size < c_size_max);
    insert(end(), x);
  }
  void pop_back() {
    tessel_assert(m_size > 0);
    erase(end() - 1);
  }

  iterator insert(iterator it, const T& x) {
    tessel_assert(m_size < c_size_max);
    return insert(it, 1, x);
  }

  iterator insert(iterator it, size_type n, const T& x) {
    tessel_assert(it >= m_data);
    tessel_assert(it - m_data <= m_size);
    tessel_assert(m_size <= c_size_max - n);
    size_type i = (size_type)(it - m_data);
    tessel_assert(i <= m_size);
    // x may be one of our own elements, which the moves below destroy:
    // insert from a copy of it then.
    if (m_data && &x >= m_data && &x < m_data + m_size) {
      T copy(x);
      return insert(it, n, copy);
    }
    if (m_capacity < m_size + n) {
      size_type cap = round_up((size_type)(m_size + n));
      T* data = aux_vector::allocate<T>(cap);
      if (m_data) {
        aux_vector::move(m_data, data, i);
        aux_vector::copy_construct(x, data + i, n);
        aux_vector::move(m_data + i, data + i + n, m_size - i);
        aux_vector::free(m_data);
      } else {
        aux_vector::copy_construct(x, data + i, n);
      }
      m_data = data;
      m_capacity = cap;
    } else {
      aux_vector::move(m_data + i, m_data + i + n, m_size - i);
      aux_vector::copy_construct(x, m_data + i, n);
    }
    m_size = (size_type)(m_size + n);
    return begin() + i;
  }

  iterator erase(iterator it) {
    tessel_assert(it >= m_data);
    tessel_assert(it - m_data < m_size);
    return erase(it, it + 1);
  }

  iterator erase(iterator first, iterator last) {
    tessel_assert(first >= m_data);
    tessel_assert(first - m_data <= m_size);
    tessel_assert(last >= m_data);
    tessel_assert(last - m_data <= m_size);
    tessel_assert(first <= last);
    if (first == last)
      return first;
    iterator to = first;
    for (iterator from = last; from != end(); ++from, ++to)
      *to = *from;
    size_type n = (size_type)(last - first);
    m_size = (size_type)(m_size - n);
    aux_vector::destroy(m_data + m_size, n);
    return first;
  }

  // Destroys every element; the block stays for reuse.
  void clear() {
    if (m_data)
      erase(begin(), end());
  }

  // The capacity that makes room for n elements: about half as much again.
  static size_type round_up(size_type n) {
    tessel_assert(n < (c_size_max / 3 * 2));
    size_type r = (size_type)((3 * n + 1) / 2);
    r = max(r, (size_type)1);
    tessel_assert(r < c_size_max);
    tessel_assert(r >= n);
    return r;
  }

private:
  size_type m_size;
  size_type m_capacity;
  T* m_data;
};
