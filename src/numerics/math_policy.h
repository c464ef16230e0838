// Error policy of every Boost.Math call: no error category throws or
// prints. Each caller validates its arguments first and handles the value
// the library returns for the rest (NaN for a domain error, +-infinity for
// a pole or an overflow, 0 for an underflow, the best value reached for an
// evaluation or rounding error), so that no argument can end the program.
#pragma once

#include <boost/math/policies/policy.hpp>

namespace morvelan {

namespace math_policy_detail {
using namespace boost::math::policies;
template <class... Extra>
using Quiet = policy<domain_error<ignore_error>, pole_error<ignore_error>, overflow_error<ignore_error>,
                     underflow_error<ignore_error>, denorm_error<ignore_error>, evaluation_error<ignore_error>,
                     rounding_error<ignore_error>, indeterminate_result_error<ignore_error>, Extra...>;
}  // namespace math_policy_detail

// The error categories, all ignored; `Extra` adds non-error settings
// (for example promote_double<false>).
template <class... Extra>
using QuietMathPolicy = math_policy_detail::Quiet<Extra...>;

}  // namespace morvelan
