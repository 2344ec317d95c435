// Small helpers for the library's owned heap arrays (internal header).
#ifndef QUORVEX_ARRAYUTIL_H
#define QUORVEX_ARRAYUTIL_H

#include <climits>
#include <cstddef>
#include <new>

namespace quorvex {

// Frees an owned array and nulls its pointer, so a second release is a no-op.
template <class T>
inline void release(T*& p) {
    delete[] p;
    p = nullptr;
}

// Destroys an owned object and nulls its pointer.
template <class T>
inline void destroy(T*& p) {
    delete p;
    p = nullptr;
}

// p becomes a new array of len elements (an array p held is freed first).
// len is a 64-bit count: the slots of a shared factor may exceed an int.
template <class T>
inline void renew(T*& p, long long len) {
    release(p);
    if (len < 0) throw std::bad_array_new_length();
    p = new T[static_cast<size_t>(len)];
}

// A size computed in 64 bits; refused when it is negative or does not fit
// in an int (the library's sizes and indices are ints).
inline int checked_size(long long len) {
    if (len < 0 || len > INT_MAX) throw std::bad_array_new_length();
    return static_cast<int>(len);
}

// An array of len elements, len checked as above.
template <class T>
inline T* allocate(long long len) {
    return new T[static_cast<size_t>(checked_size(len))];
}

}  // namespace quorvex

#endif
