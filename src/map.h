// The associative container: a vector of entries sorted by key, so a
// lookup is a binary search over one block. Keys need not be unique; an
// entry goes before the entries with an equal key, so among equal keys the
// newest comes first. Nothing is ever replaced.
#pragma once

#include "base.h"
#include "vector.h"

// The system's own ordering: a < b.
template <typename Key> struct less {
  bool operator()(const Key& a, const Key& b) const { return a < b; }
};

template <typename Key, typename T, typename Pred = less<Key>> class map {
public:
  typedef Key key_type;
  typedef T mapped_type;
  typedef Pred key_compare;

  struct value_type {
    Key key;
    T ref;

    value_type(const Key& n_key, const T& n_ref) : key(n_key), ref(n_ref) {}
  };

  struct value_compare {
    key_compare comp;
    bool operator()(const value_type& a, const value_type& b) const {
      return comp(a.key, b.key);
    }
  };

  typedef typename vector<value_type>::size_type size_type;
  typedef typename vector<value_type>::iterator iterator;
  typedef typename vector<value_type>::const_iterator const_iterator;

  map() : m_data(), m_key_comp(), m_value_comp() {}

  iterator begin() { return m_data.begin(); }
  iterator end() { return m_data.end(); }
  const_iterator begin() const { return m_data.begin(); }
  const_iterator end() const { return m_data.end(); }
  bool empty() const { return m_data.empty(); }
  size_type size() const { return m_data.size(); }
  // Room for n entries, so pointers into the map survive n insertions.
  void reserve(size_type n) { m_data.reserve(n); }
  void clear() { m_data.clear(); }

  // The first entry whose key is not less than key.
  iterator lower_bound(const Key& key) {
    return begin() + lower_bound_index(key);
  }
  const_iterator lower_bound(const Key& key) const {
    return begin() + lower_bound_index(key);
  }

  // The newest entry with this key, or end().
  iterator find(const Key& key) { return begin() + find_index(key); }
  const_iterator find(const Key& key) const {
    return begin() + find_index(key);
  }

  iterator insert(const value_type& value) {
    return m_data.insert(lower_bound(value.key), value);
  }
  iterator insert(const Key& key, const T& ref) {
    return insert(value_type(key, ref));
  }

  // The entry that followed, or end().
  iterator erase(iterator it) { return m_data.erase(it); }

private:
  // Binary search by halving over the entries.
  size_type lower_bound_index(const Key& key) const {
    const value_type* first = m_data.begin();
    const value_type* i = first;
    size_type count = m_data.size();
    while (count > 1) {
      size_type half = (size_type)(count / 2);
      if (m_key_comp(i[half].key, key)) {
        i += half;
        count = (size_type)(count - half);
      } else {
        count = half;
      }
    }
    if (i != m_data.end() && m_key_comp(i->key, key))
      ++i;
    return (size_type)(i - first);
  }

  size_type find_index(const Key& key) const {
    size_type i = lower_bound_index(key);
    if (i != m_data.size() && m_key_comp(key, m_data[i].key))
      return m_data.size();
    return i;
  }

  vector<value_type> m_data;
  key_compare m_key_comp;
  value_compare m_value_comp;
};
