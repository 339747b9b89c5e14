// A row or a column of the screen, each its own type, so that a position that
// crosses a function boundary cannot come in the wrong order. Absolute, from 0.
#pragma once

#include <compare>

namespace kdw {

template <class Tag>
class ScreenCoordinate {
 public:
  constexpr explicit ScreenCoordinate(int value) : value_(value) {}
  constexpr int value() const { return value_; }

  friend constexpr ScreenCoordinate operator+(ScreenCoordinate c, int n) {
    return ScreenCoordinate(c.value_ + n);
  }
  friend constexpr ScreenCoordinate operator-(ScreenCoordinate c, int n) {
    return ScreenCoordinate(c.value_ - n);
  }
  // How many rows (or columns) lie from b to a.
  friend constexpr int operator-(ScreenCoordinate a, ScreenCoordinate b) {
    return a.value_ - b.value_;
  }
  constexpr ScreenCoordinate& operator++() {
    ++value_;
    return *this;
  }
  friend constexpr auto operator<=>(ScreenCoordinate, ScreenCoordinate) = default;

 private:
  int value_;
};

using Row = ScreenCoordinate<struct RowTag>;
using Column = ScreenCoordinate<struct ColumnTag>;

}  // namespace kdw
