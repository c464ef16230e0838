"""Rows at requested probabilities and confidence level from Python:
analyse(station, aep=[...], confidence=...) as the C++ API gives them (the
fifteen standard AEPs at 0.95 reproduce the fifteen rows), the frame, and
the refusal of values outside (0, 1)."""

import numpy as np
import pytest

import morvelan

AEPS = [0.995, 0.99, 0.95, 0.9, 0.8, 0.6667, 0.5, 0.4292, 0.2, 0.1, 0.04, 0.02, 0.01, 0.005, 0.002]


def station():
    years = np.arange(1961, 2001)
    flows = 2000.0 + 37.0 * (np.arange(40) * 17 % 40) + 5.0 * np.arange(40)
    return morvelan.Station(years, flows)


def test_requested_rows_from_python():
    st = station()
    plain = morvelan.analyse(st)
    assert plain.requested is None
    same = morvelan.analyse(st, aep=AEPS, confidence=0.95)
    assert same.requested.confidence == 0.95
    for got, row in zip(same.requested.rows, plain.frequency):
        assert (got.estimate, got.ci_low, got.ci_high, got.variance) == (
            row.estimate, row.ci_low, row.ci_high, row.variance)
    assert same.requested_console == "" and plain.requested_console == ""
    # A level beyond what the t quantile resolves: its trouble lines are
    # kept apart from the analysis console.
    extreme = morvelan.analyse(st, aep=[1e-15], confidence=0.9999999)
    assert "ERROR IN FP_TNC_ICDF" in extreme.requested_console
    assert extreme.console == plain.console
    far = morvelan.analyse(st, aep=[0.0001], confidence=0.9).requested.rows[0]
    assert far.aep == 0.0001 and far.ci_low < far.estimate < far.ci_high
    assert far.estimate > plain.frequency[14].estimate


def test_requested_frame():
    pytest.importorskip("pandas")
    res = morvelan.analyse(station(), aep=[0.01, 0.001])
    frame = res.requested_frame()
    assert list(frame.columns) == ["aep", "estimate", "ci_low", "ci_high", "variance"]
    assert list(frame.aep) == [0.01, 0.001]


@pytest.mark.parametrize("kw", [{"aep": [0.01, 1.5]}, {"aep": [0.0]}, {"confidence": 95}])
def test_requested_values_outside_the_unit_interval(kw):
    with pytest.raises(morvelan.Error, match="is not between 0 and 1"):
        morvelan.analyse(station(), **kw)
