#pragma once
// The returns of an equity series and the two risk-adjusted ratios over them.
#include <vector>

namespace kv {

// r(i) = (e(i+1) - e(i)) / e(i); empty for fewer than two equities.
std::vector<double> returns_of(const std::vector<double>& equity);
// Mean over population standard deviation, both summed in order; NaN for a zero spread.
double sharpe_of_returns(const std::vector<double>& returns, double rfr);
// Mean of all returns over the population spread of the negative returns around their own mean.
double sortino_of_returns(const std::vector<double>& returns, double rfr);

}  // namespace kv
