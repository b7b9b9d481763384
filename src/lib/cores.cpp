#include "lib/cores.hpp"

namespace kv::lib {

double EmaState::update(const FloatSeries& x, std::optional<int64_t> n, std::optional<double> alpha) {
  const double a = alpha ? *alpha : (n ? 2.0 / (1.0 + static_cast<double>(*n)) : kNaN);
  ++bar_count;
  double result;
  if (n && bar_count >= *n && !rt::na(last)) {
    const double p = a * x[0];
    const double q = last * (1.0 - a);
    result = (rt::na(p) || rt::na(q)) ? kNaN : q + p;
  } else if (n) {
    seed.update(x, *n);
    result = seed.window_mean(*n);
  } else {
    // Without a window the leaving input is x[0] and the mean is NaN.
    seed.update(x[0], x[0]);
    result = kNaN;
  }
  last = result;
  return result;
}

}  // namespace kv::lib
