// QUADPACK QAG (Piessens, de Doncker-Kapenga, Ueberhuber and Kahaner 1983):
// globally adaptive Gauss-Kronrod quadrature on a finite interval.  The
// algorithm is GSL's gsl_integration_qag; this routine keeps the QUADPACK
// calling sequence, its error codes and its "abnormal return" report.
//
// GSL needs its own workspace (it keeps subinterval levels and an ordering
// array of size_t that the QUADPACK integer array cannot hold).  One
// workspace per thread is allocated on the first call and re-allocated only
// when a caller asks for a larger subdivision limit, so repeated
// integrations -- the p-values of a screening run -- never allocate.  After
// the integration the subintervals are copied into the caller's arrays in
// the QUADPACK layout.
#include "numerics/dqag.h"

#include <gsl/gsl_errno.h>
#include <gsl/gsl_integration.h>

#include <algorithm>
#include <cstddef>
#include <memory>

#include "numerics/special.h"

namespace morvelan {

namespace {

struct WorkspaceFree {
  void operator()(gsl_integration_workspace* w) const { gsl_integration_workspace_free(w); }
};

gsl_integration_workspace* workspace_for(std::size_t limit) {
  thread_local std::unique_ptr<gsl_integration_workspace, WorkspaceFree> ws;
  if (!ws || ws->limit < limit) {
    ws.reset();
    ws.reset(gsl_integration_workspace_alloc(limit));
  }
  return ws.get();
}

// GSL's default handler aborts the process; the status codes are mapped to
// ier instead.  Switched off once, on the first integration.
void gsl_handler_off() {
  static const bool done = [] {
    gsl_set_error_handler_off();
    return true;
  }();
  (void)done;
}

double call_integrand(double x, void* params) {
  return (*static_cast<const std::function<double(double)>*>(params))(x);
}

// Points of the Kronrod rule of each key (7/15 ... 30/61).
constexpr int kKronrodPoints[6] = {15, 21, 31, 41, 51, 61};

}  // namespace

QagResult dqag(const std::function<double(double)>& f, const QagRequest& request, std::span<int> iwork,
               std::span<double> work) {
  QagResult r;
  const int limit = request.limit;

  const int keyf = std::clamp(request.key, 1, 6);
  const double epmach = d1mach(4);
  // Invalid input: the limit, the storage passed for it, and the accuracy
  // request.
  const bool bad_storage = limit < 1 || iwork.size() < static_cast<std::size_t>(limit) ||
                           work.size() < 4 * static_cast<std::size_t>(limit);
  const bool bad_tolerance =
      request.epsabs <= 0.0 && request.epsrel < std::max(50.0 * epmach, 0.5e-28);

  if (!bad_storage && !bad_tolerance) {
    gsl_handler_off();
    gsl_integration_workspace* ws = workspace_for(static_cast<std::size_t>(limit));
    if (ws != nullptr) {
      gsl_function gf;
      gf.function = &call_integrand;
      gf.params = const_cast<std::function<double(double)>*>(&f);
      const int status = gsl_integration_qag(&gf, request.a, request.b, request.epsabs,
                                             request.epsrel, static_cast<std::size_t>(limit),
                                             keyf, ws, &r.value, &r.abserr);
      r.last = static_cast<int>(ws->size);
      r.neval = kKronrodPoints[keyf - 1] * (2 * r.last - 1);
      switch (status) {
        case GSL_SUCCESS:
          r.ier = 0;
          break;
        case GSL_EMAXITER:
          r.ier = 1;
          break;
        case GSL_EROUND:
          r.ier = 2;
          break;
        case GSL_ESING:
          // GSL reports a subdivision limit of 1 that did not suffice as a
          // singularity; QUADPACK counts it as the limit being reached.
          r.ier = limit == 1 ? 1 : 3;
          break;
        case GSL_EBADTOL:
        case GSL_EINVAL:
          r.ier = 6;
          break;
        default:
          // GSL_EFAILED: the error sum stopped being a number, i.e. the
          // integrand returned infinities or NaNs somewhere -- bad integrand
          // behaviour, not invalid input, so the run continues.
          r.ier = 3;
          break;
      }

      // Subintervals in the QUADPACK layout: left ends, right ends,
      // integrals, error estimates; iwork orders them by error.
      const std::size_t n = ws->size;
      const std::size_t lim = static_cast<std::size_t>(limit);
      for (std::size_t i = 0; i < n; ++i) {
        work[i] = ws->alist[i];
        work[lim + i] = ws->blist[i];
        work[2 * lim + i] = ws->rlist[i];
        work[3 * lim + i] = ws->elist[i];
        iwork[i] = static_cast<int>(ws->order[i]);
      }
    }
  }

  return r;
}

SlatecMessage dqag_message(int ier) { return {"abnormal return from dqag", ier == 6 ? 1 : 0}; }

}  // namespace morvelan
