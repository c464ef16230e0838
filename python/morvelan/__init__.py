"""Flood-frequency analysis of annual peak discharges.

Log-Pearson Type III fitted by the Expected Moments Algorithm, with
low-outlier screening (single or multiple Grubbs-Beck test), regional-skew
weighting and fifteen quantiles with 95 % confidence limits -- the analysis
of the morvelan program, on stations read from files, built from arrays or
imported from NWIS peak files::

    import morvelan
    st = morvelan.import_nwis("03335500.rdb")[0]
    res = morvelan.analyse(st)
    res.frequency_frame()          # pandas, when installed

The result's fields mirror the JSON document of ``morvelan --json``
(docs/json.md); ``Result.to_dict()`` is that document. Failures raise
``morvelan.Error`` with the message the program prints; warnings on the
input are issued as ``morvelan.MorvelanWarning``. The analysis runs without
the GIL, so threads analyse stations in parallel.
"""

import math as _math
import os as _os
import secrets as _secrets
import warnings as _warnings

from . import _morvelan

__all__ = [
    "Error",
    "Diagnostic",
    "MorvelanWarning",
    "Station",
    "Result",
    "read_station",
    "import_nwis",
    "fetch_peaks",
    "analyse",
    "output_formats",
    "diagnostic_kinds",
    "study_page",
    "study_page_html",
    "version",
]

Error = _morvelan.Error
Error.__module__ = "morvelan"
Error.__doc__ = ("A failure of reading or analysis: str(err) is the message the program prints, "
                 "err.status its exit status, err.hint what to change in the specification file (the line the "
                 "program prints after it, ' in specification file NAME: HINT'; empty when there is none), "
                 "err.warnings the warnings found before the stop, (file, line, text), as the program "
                 "prints them first, and err.diagnostics what the analysis had recorded before it "
                 "stopped (Diagnostic tuples, in order; empty for a stop outside an analysis).")
# A stop raised outside an analysis (or by this package) has recorded nothing.
Error.diagnostics = ()

Diagnostic = _morvelan.Diagnostic
Diagnostic.__module__ = "morvelan"
Diagnostic.__doc__ = ("What a computation had to say, in the order it was recorded: kind (its name, one of "
                      "diagnostic_kinds()), message (the lines the program's console printed for it, each "
                      "ending in a newline; empty where it printed nothing), numbers (the values it concerns, "
                      "as a tuple of floats in the order the kind gives them), where (the values being "
                      "computed, e.g. 'the confidence limits of AEP 0.01'; empty outside such a computation) "
                      "and console (False for those of the requested rows, which the program prints on "
                      "standard error as notes, and Result.requested_console holds).")


class MorvelanWarning(UserWarning):
    """A warning on the input of a station (file, line and text)."""


def version():
    """The version as the program's banner prints it ("0.950")."""
    return _morvelan.version()


__version__ = version()


def output_formats():
    """The formats of a station's files, as the program names them
    (Result.output): "report", "csv", "json", "svg", "png", "pdf"."""
    return list(_morvelan.output_formats())


def diagnostic_kinds():
    """The kinds of Diagnostic.kind, in the library's order: "tnc_cdf_series",
    ..., "input_notice", "stop"."""
    return list(_morvelan.diagnostic_kinds)


class Fields(dict):
    """A dict whose keys are also attributes: ``res.moments.final.skew``."""

    def __getattr__(self, key):
        try:
            return self[key]
        except KeyError:
            raise AttributeError(key) from None

    def __dir__(self):
        return list(self.keys()) + list(dict.__dir__(self))


def _fields(v):
    if isinstance(v, dict):
        return Fields((k, _fields(x)) for k, x in v.items())
    if isinstance(v, list):
        return [_fields(x) for x in v]
    return v


# ---------------------------------------------------------------- stations

def _number(name, v):
    try:
        x = float(v)
    except (TypeError, ValueError):
        raise TypeError(f"{name} must be a number, not {v!r}") from None
    if not _math.isfinite(x):
        raise ValueError(f"{name} must be a finite number, not {v!r}")
    # repr is the shortest text that reads back as the same double.
    return repr(x)


def _year(name, v):
    try:
        y = int(v)
    except (TypeError, ValueError):
        raise TypeError(f"{name} must be an integer year, not {v!r}") from None
    if y != v:
        raise ValueError(f"{name} must be an integer year, not {v!r}")
    return y


def _code(name, v):
    s = str(v)
    if not s or any(c.isspace() for c in s):
        raise ValueError(f"{name} must be one word, not {v!r}")
    return s


def _threshold_lines(thresholds):
    """(first, last, lower, upper) lines from a sequence of 4-tuples or a
    mapping of year -> (lower, upper) (consecutive years with equal values
    make one line)."""
    if isinstance(thresholds, dict):
        lines = []
        for y in sorted(thresholds):
            lo, hi = thresholds[y]
            y = _year("threshold year", y)
            if lines and lines[-1][1] == y - 1 and lines[-1][2:] == (float(lo), float(hi)):
                lines[-1] = (lines[-1][0], y, float(lo), float(hi))
            else:
                lines.append((y, y, float(lo), float(hi)))
        return lines
    lines = []
    for t in thresholds:
        t = tuple(t)
        if len(t) != 4:
            raise ValueError(f"a threshold is (first_year, last_year, lower, upper), not {t!r}")
        lines.append((_year("first_year", t[0]), _year("last_year", t[1]), t[2], t[3]))
    return lines


class Station:
    """The inputs of one station: its settings and its annual peaks.

    Built from arrays::

        Station(years, lower, upper=None, *, thresholds=None, name="",
                begyear=None, endyear=None, histperiod=None,
                genskew=None, skewsd=None, skewmse=None, skewopt="STATION",
                lomethod="MGBT", lothresh=None, gagebase=None, clt=None,
                site_skew_method="ADJE", ema_constants="ALL", ema_convergence="STANDARD",
                spec_name="")

    ``years`` are water years; ``lower`` and ``upper`` the bounds of each
    peak in flow units (equal for a point value; ``upper`` omitted: point
    values). ``thresholds`` are the perception thresholds: a sequence of
    ``(first_year, last_year, lower, upper)`` (the THRESHOLD lines of a
    specification file), or a mapping ``{year: (lower, upper)}``; omitted,
    one threshold (0, 1e20) covers begyear to endyear (a systematic record).
    ``begyear`` and ``endyear`` default to the first and last year of the
    peaks and thresholds. The options carry the names and defaults of the
    specification-file keywords (``site_skew_method`` is A_S_SKEW_OPT); an
    option left at None is not given, as a keyword left out of the file.
    The settings are read by the specification file's rules (SKEWSD and
    SKEWMSE pair, CLT below 50 is raised to 50, codes are checked), so a
    station built here analyses exactly as the same station read from files.

    Stations read from files come from :func:`read_station`, imported ones
    from :func:`import_nwis`.
    """

    def __init__(self, years, lower, upper=None, *, thresholds=None, name="", begyear=None, endyear=None,
                 histperiod=None, genskew=None, skewsd=None, skewmse=None, skewopt="STATION", lomethod="MGBT",
                 lothresh=None, gagebase=None, clt=None, site_skew_method="ADJE", ema_constants="ALL",
                 ema_convergence="STANDARD",
                 spec_name=""):
        import numpy as np

        years = np.asarray(years)
        if years.ndim != 1:
            raise ValueError("years must be one-dimensional")
        if years.size and not np.all(np.equal(np.mod(years, 1), 0)):
            raise ValueError("years must be integer water years")
        years = years.astype(np.int64)
        lower = np.asarray(lower, dtype=float)
        upper = lower.copy() if upper is None else np.asarray(upper, dtype=float)
        if lower.shape != years.shape or upper.shape != years.shape:
            raise ValueError("years, lower and upper must have the same length")
        for what, a in (("lower", lower), ("upper", upper)):
            bad = np.flatnonzero(~np.isfinite(a))
            if bad.size:
                i = int(bad[0])
                raise ValueError(f"{what}[{i}] (water year {int(years[i])}) is not a finite number")
        name = _name(name)
        lines = [] if thresholds is None else _threshold_lines(thresholds)
        first = [int(years.min())] if years.size else []
        last = [int(years.max())] if years.size else []
        first += [t[0] for t in lines]
        last += [t[1] for t in lines]
        if begyear is None:
            if not first:
                raise ValueError("begyear is needed for a station without peaks or thresholds")
            begyear = min(first)
        if endyear is None:
            if not last:
                raise ValueError("endyear is needed for a station without peaks or thresholds")
            endyear = max(last)
        begyear, endyear = _year("begyear", begyear), _year("endyear", endyear)
        if thresholds is None:
            lines = [(begyear, endyear, 0.0, 1e20)]

        self.spec_text = _spec_text(name=name, begyear=begyear, endyear=endyear, histperiod=histperiod, lines=lines,
                                    genskew=genskew, skewsd=skewsd, skewmse=skewmse, lothresh=lothresh,
                                    gagebase=gagebase, clt=clt, skewopt=skewopt, lomethod=lomethod,
                                    site_skew_method=site_skew_method, ema_constants=ema_constants,
                                    ema_convergence=ema_convergence)
        self._st = _morvelan.station_from_text(self.spec_text, years, lower, upper, str(spec_name))

    @classmethod
    def _of(cls, st):
        obj = cls.__new__(cls)
        obj._st = st
        obj.spec_text = None
        return obj

    @property
    def spec_name(self):
        """The specification file's name ("" for a station built from arrays)."""
        return self._st.spec_name

    @property
    def name(self):
        """The station name (without the centring blanks)."""
        return self._st.spec["station"].strip()

    @property
    def years(self):
        return self._st.years

    @property
    def lower(self):
        return self._st.lower

    @property
    def upper(self):
        return self._st.upper

    @property
    def thresholds(self):
        """The perception thresholds, (first_year, last_year, lower, upper)."""
        return list(self._st.spec["thresholds"])

    @property
    def settings(self):
        """The settings as read: None where a setting is not given, texts
        without padding (as the JSON document shows them)."""
        return dict(self._st.spec)

    @property
    def warnings(self):
        """Warnings of reading or importing the station: (file, line, text)."""
        return list(self._st.warnings)

    def replace(self, **changes):
        """A new station: this one's records with some settings changed, e.g.
        ``st.replace(genskew=-0.1, skewsd=0.55, skewopt="WEIGHTED")``. The
        settings are the keyword arguments of :class:`Station` (``name``,
        ``begyear``, ``endyear``, ``histperiod``, ``thresholds``, ``genskew``,
        ``skewsd``, ``skewmse``, ``skewopt``, ``lomethod``, ``lothresh``,
        ``gagebase``, ``clt``, ``site_skew_method``, ``ema_constants``,
        ``ema_convergence``) and
        ``site_no``; None
        removes a setting. SKEWSD and SKEWMSE pair: giving one replaces the
        other. The new settings are read by the specification file's rules
        (a stop raises Error); the warnings of the data file and of an import
        are kept, those of the old settings replaced by the new ones'."""
        unknown = sorted(set(changes) - _REPLACEABLE)
        if unknown:
            raise TypeError(f"replace() got unknown settings: {', '.join(unknown)}")
        s = self.settings
        cur = {"name": s["station"], "begyear": s["begyear"], "endyear": s["endyear"],
               "histperiod": s["histperiod"], "lines": s["thresholds"], "genskew": s["genskew"],
               "skewsd": s["skewsd"], "skewmse": s["skewmse"], "lothresh": s["lothresh"],
               "gagebase": s["gagebase"], "clt": s["clt"], "skewopt": s["skewopt"], "lomethod": s["lomethod"],
               "site_skew_method": s["site_skew_method"], "site_no": s["site_no"],
               "record_flags": s["record_flags"], "csv": s["csv"], "ema_constants": s["ema_constants"],
               "ema_convergence": s["ema_convergence"]}
        if cur["skewsd"] is not None and cur["skewmse"] is not None:
            # One line gives both as they were read: SKEWSD s (MSE s*s) or SKEWMSE m (SD its root).
            if cur["skewsd"] * cur["skewsd"] == cur["skewmse"]:
                cur["skewmse"] = None
            else:
                cur["skewsd"] = None
        if "skewsd" in changes and "skewmse" not in changes:
            cur["skewmse"] = None
        if "skewmse" in changes and "skewsd" not in changes:
            cur["skewsd"] = None
        for key, v in changes.items():
            if key == "thresholds":
                cur["lines"] = [] if v is None else _threshold_lines(v)
            elif key == "name":
                cur["name"] = _name("" if v is None else v)
            elif key in ("skewopt", "lomethod", "site_skew_method", "ema_constants", "ema_convergence"):
                cur[key] = _REPLACE_DEFAULTS[key] if v is None else v
            else:
                cur[key] = v
        text = _spec_text(**cur)
        obj = Station._of(_morvelan.with_settings(self._st, text))
        obj.spec_text = text
        return obj

    def __repr__(self):
        return f"<morvelan.Station {self.name!r}: {len(self.years)} peaks>"


_REPLACEABLE = frozenset({"name", "begyear", "endyear", "histperiod", "thresholds", "genskew", "skewsd", "skewmse",
                          "skewopt", "lomethod", "lothresh", "gagebase", "clt", "site_skew_method", "site_no",
                          "ema_constants", "ema_convergence"})
_REPLACE_DEFAULTS = {"skewopt": "STATION", "lomethod": "MGBT", "site_skew_method": "ADJE", "ema_constants": "ALL",
                     "ema_convergence": "STANDARD"}


def _name(name):
    name = str(name)
    if "\n" in name or "\r" in name:
        raise ValueError("name must be one line")
    if len(name.encode("utf-8")) > 72:
        raise ValueError("name must fit 72 characters (columns 9-80 of the STATION line)")
    return name


def _spec_text(*, name, begyear, endyear, histperiod, lines, genskew, skewsd, skewmse, lothresh, gagebase, clt,
               skewopt, lomethod, site_skew_method, ema_constants="ALL", ema_convergence="STANDARD", site_no=None,
               record_flags=(), csv=False):
    """The keyword lines of a station's settings; a setting at None gets no line."""
    text = [f"STATION {name}"]
    if site_no:
        text.append(f"SITE_NO {_code('site_no', site_no)}")
    for key, v in (("BEGYEAR", begyear), ("ENDYEAR", endyear), ("HISTPERIOD", histperiod)):
        if v is not None:
            text.append(f"{key} {_year(key.lower(), v)}")
    for t in lines:
        text.append(f"THRESHOLD {_year('first_year', t[0])} {_year('last_year', t[1])} "
                    f"{_number('threshold lower', t[2])} {_number('threshold upper', t[3])}")
    for flag, first, last in record_flags:
        text.append(f"RECORD_FLAG {_code('record flag', flag).upper()} {_year('first_year', first)} "
                    f"{_year('last_year', last)}")
    for key, v in (("GENSKEW", genskew), ("SKEWSD", skewsd), ("SKEWMSE", skewmse), ("LOTHRESH", lothresh),
                   ("GAGEBASE", gagebase), ("CLT", clt)):
        if v is not None:
            text.append(f"{key} {_number(key.lower(), v)}")
    text.append(f"SKEWOPT {_code('skewopt', skewopt)}")
    text.append(f"LOMETHOD {_code('lomethod', lomethod)}")
    text.append(f"A_S_SKEW_OPT {_code('site_skew_method', site_skew_method)}")
    text.append(f"EMA_CONSTANTS {_code('ema_constants', ema_constants)}")
    # The standard stopping rule gets no line (the text of such a station is as before the keyword).
    if str(ema_convergence).upper() != "STANDARD":
        text.append(f"EMA_CONVERGENCE {_code('ema_convergence', ema_convergence)}")
    if csv:
        text.append("CSV YES")
    return "\n".join(text) + "\n"


def read_station(spec_path):
    """Reads a specification file and the data file it names (relative to
    the working directory, as the program reads it)."""
    return Station._of(_morvelan.read_station(str(spec_path)))


def _analysis_settings(genskew, skewsd, skewmse, skewopt, lomethod):
    """The importer's analysis settings as the extension takes them."""
    floats = [None if v is None else float(_number(k, v)) for k, v in
              (("genskew", genskew), ("skewsd", skewsd), ("skewmse", skewmse))]
    return (*floats, _code("skewopt", skewopt), _code("lomethod", lomethod))


def import_nwis(path, *, site=None, exclude_codes=(), keep_codes=(), historic_threshold=None, strict=False,
                genskew=None, skewsd=None, skewmse=None, skewopt="STATION", lomethod="MGBT"):
    """The stations of an annual-peak file, by the rules of morvelan-import
    (each as the program reads the SITE.spc and SITE.txt the importer
    writes): an NWIS RDB file, or a saved response of the Water Data API
    (GeoJSON or CSV, several pages or sites in one file). ``site`` keeps one
    site; the codes and the historic threshold are the importer's options
    of the same names; with ``strict`` any import warning (such as an
    unknown qualifier) raises ``morvelan.Error``. ``genskew``, ``skewsd`` or
    ``skewmse``, ``skewopt`` (STATION, WEIGHTED, GENERALIZED, GENERAL/VAR)
    and ``lomethod`` (MGBT, GBT, NONE) are the analysis settings the
    importer writes (``--genskew`` ...); no regional skew is guessed."""
    sts = _morvelan.import_nwis(str(path), site or "", list(exclude_codes), list(keep_codes),
                                historic_threshold, strict,
                                *_analysis_settings(genskew, skewsd, skewmse, skewopt, lomethod))
    return [Station._of(s) for s in sts]


def fetch_peaks(sites, *, source="waterdata", out_dir=None, base_url=None, timeout=60.0, retries=4, retry_wait=2.0,
                max_wait=120.0, exclude_codes=(), keep_codes=(), historic_threshold=None, strict=False,
                genskew=None, skewsd=None, skewmse=None, skewopt="STATION", lomethod="MGBT"):
    """Downloads the annual peaks of the site numbers (a string or a list;
    "01594440" or "USGS-01594440") and returns their stations by the rules
    of :func:`import_nwis`. ``source`` "waterdata" (the Water Data API,
    every page followed; the API key from the environment variable
    API_USGS_PAT) or "nwis" (the legacy RDB service); ``base_url`` (default
    $MORVELAN_WATERDATA_URL or $MORVELAN_NWIS_URL, else the service);
    ``timeout`` seconds per request; ``retries`` after a 429 or 5xx answer,
    a cut connection or a timeout, waiting ``retry_wait`` seconds doubled at
    each (a longer Retry-After honoured, at most ``max_wait``). With
    ``out_dir`` the files of ``morvelan-import --fetch`` are written there:
    SITE.spc, SITE.txt, the response as received (SITE.peaks.json or
    SITE.peaks.rdb) and SITES.cmd. The analysis settings are those of
    :func:`import_nwis`. A failed download raises ``morvelan.Error`` and
    writes nothing."""
    if isinstance(sites, (str, bytes)):
        sites = [sites]
    sts = _morvelan.fetch_peaks([str(s) for s in sites], source, base_url or "", float(timeout), int(retries),
                                float(retry_wait), float(max_wait), str(out_dir) if out_dir else "",
                                list(exclude_codes), list(keep_codes), historic_threshold, strict,
                                *_analysis_settings(genskew, skewsd, skewmse, skewopt, lomethod))
    return [Station._of(s) for s in sts]


# ----------------------------------------------------------------- results

_PARTS = ("schema", "program", "provenance", "status", "status_message", "station", "options", "counts",
          "low_outliers", "moments", "frequency", "requested", "observations", "sorted", "trend", "notices",
          "warnings")


def _publish(path, data, overwrite):
    """Writes ``data`` under a temporary name beside ``path`` (with the modes
    the umask leaves of 0666), and gives it the name ``path`` only when it
    is complete: never a cut file under that name, not after a full disk or
    an interrupt (the temporary is removed). An existing file is replaced
    only with ``overwrite``; otherwise FileExistsError."""
    path = _os.fspath(path)
    folder, base = _os.path.split(path)
    while True:
        tmp = _os.path.join(folder, "." + base[:200] + "." + _secrets.token_hex(4) + ".part")
        try:
            fd = _os.open(tmp, _os.O_WRONLY | _os.O_CREAT | _os.O_EXCL | getattr(_os, "O_CLOEXEC", 0), 0o666)
            break
        except FileExistsError:
            continue
    try:
        with _os.fdopen(fd, "wb") as f:
            f.write(data)
        if overwrite:
            _os.replace(tmp, path)
        else:
            _os.link(tmp, path)
            _os.unlink(tmp)
    except BaseException:
        try:
            _os.unlink(tmp)
        except FileNotFoundError:
            pass
        raise


class Result:
    """An analysed station. The fields are those of the JSON document
    (docs/json.md): ``station``, ``options``, ``counts``, ``low_outliers``,
    ``moments`` (``at_site``, ``b17b``, ``final``, ``mse``), ``frequency``
    (fifteen rows), ``requested`` (rows at requested probabilities, None
    unless asked), ``observations``, ``sorted``, ``notices``, ``warnings``,
    ``status``; dicts whose keys are also attributes. ``console`` is the
    console text of the computation."""

    def __init__(self, r):
        self._r = r
        self._doc = None

    def _fields(self):
        if self._doc is None:
            # Built by the extension from the document it parsed without the GIL.
            self._doc = self._r.to_python(Fields)
        return self._doc

    def __getattr__(self, key):
        if key in _PARTS:
            return self._fields()[key]
        raise AttributeError(key)

    def __dir__(self):
        return list(_PARTS) + list(object.__dir__(self))

    @property
    def mse(self):
        """The skew MSEs: ema_at_site, b17b_at_site, regional."""
        return self.moments["mse"]

    @property
    def console(self):
        return self._r.console

    @property
    def diagnostics(self):
        """What the computation had to say, in order, as Diagnostic tuples:
        the events behind the console's lines of numerical trouble and
        notices, and those of the requested rows (console False). Joined,
        the messages with console True are ``console``, those with console
        False ``requested_console``."""
        return self._r.diagnostics

    @property
    def requested_console(self):
        """What the computation of the requested rows wrote (diagnostics of
        the quantile variance and the limits; the program prints them on
        standard error as notes); empty without requested rows."""
        return self._r.requested_console

    def to_dict(self):
        """The JSON document as plain dicts and lists (a fresh copy)."""
        return self._r.to_python(dict)

    def json_text(self):
        """The JSON document as the program writes it."""
        return self._r.json

    def report_text(self):
        """The text report, as the program writes it."""
        return self._r.output("report").decode("utf-8", errors="replace")

    def _frame(self, rows):
        try:
            import pandas as pd
        except ImportError:
            raise ImportError("frames need pandas (Debian python3-pandas)") from None
        return pd.DataFrame([dict(r) for r in rows])

    def frequency_frame(self):
        """The fifteen frequency rows as a pandas DataFrame."""
        return self._frame(self.frequency)

    def requested_frame(self):
        """The rows at the requested probabilities (``analyse(..., aep=[...],
        confidence=...)``) as a pandas DataFrame; None when none were asked."""
        return None if self.requested is None else self._frame(self.requested["rows"])

    def observations_frame(self):
        """The observations (one row per year, as the fit used them) as a pandas DataFrame."""
        return self._frame(self.observations)

    def sorted_frame(self):
        """The sorted exact observations with plotting positions as a pandas DataFrame."""
        return self._frame(self.sorted)

    def output(self, format):
        """The bytes of the station's file of `format` (one of
        output_formats()) as the program writes it."""
        return self._r.output(str(format))

    def write_report(self, path, *, overwrite=False):
        """Writes the text report, under a temporary name until it is complete.
        An existing file is kept (FileExistsError) unless overwrite is true."""
        _publish(path, self._r.output("report"), overwrite)

    def write_csv(self, path, *, overwrite=False):
        """Writes the CSV records."""
        _publish(path, self._r.output("csv"), overwrite)

    def write_json(self, path, *, overwrite=False):
        """Writes the JSON document."""
        _publish(path, self._r.json.encode("utf-8"), overwrite)

    def plot(self, path, *, format=None, overwrite=False):
        """Writes the frequency and record plots; the format (svg, png, pdf)
        from the file's extension unless given."""
        fmt = format or str(path).rsplit(".", 1)[-1].lower()
        data = self._r.plot(fmt)
        _publish(path, data, overwrite)

    def __repr__(self):
        return f"<morvelan.Result {self.station['name']!r}: {self.status}>"


def _warn(file, line, text):
    where = file + (f":{line}" if line > 0 else "")
    _warnings.warn(MorvelanWarning(f"{where}: {text}" if where else text), stacklevel=3)


def _option_override(name, value):
    """The code of an option that analyse() sets in place of the station's
    (any case; "" for None, which keeps the station's own)."""
    if value is None:
        return ""
    code = str(value).upper()
    known = _morvelan.option_codes[name]
    if code not in known:
        listed = " or ".join(f"'{c}'" for c in known)
        raise ValueError(f"{name} must be {listed}, not {value!r}")
    return code


def analyse(station, every_pvalue=False, *, aep=None, confidence=None, ema_constants=None, ema_convergence=None):
    """Analyses a station; returns its Result.

    ``aep`` (annual exceedance probabilities, each in (0, 1)) and
    ``confidence`` (two-sided level in (0, 1), 0.95 when only ``aep`` is
    given) ask for extra rows by the quantile and limit method of the
    fifteen: ``result.requested`` (``confidence``, ``rows`` of ``aep``,
    ``estimate``, ``ci_low``, ``ci_high``, ``variance``), also
    ``result.requested_frame()``. A level alone gives the fifteen standard
    probabilities at that level. The fifteen rows keep their 95 % limits.

    The p-values of the multiple Grubbs-Beck test are full integrals where
    the report prints them or they decide the count; the others are
    estimates (``p_value_estimated``) unless ``every_pvalue`` is true.

    ``ema_constants`` ("ALL" or "EXACT", any case) replaces the station's
    EMA_CONSTANTS setting for this analysis, as the program's
    ``--ema-constants``: the count n of the small-sample constants of the
    EMA moment updates, all observations (the default) or the exact ones
    (as the worked examples of Bulletin 17C were computed). None keeps the
    station's own.

    ``ema_convergence`` ("STANDARD" or "FIXED_POINT", any case) replaces the
    station's EMA_CONVERGENCE setting, as the program's
    ``--ema-convergence``: STANDARD stops each EMA iteration at the first
    distance of at most 1e-10 between successive fits; FIXED_POINT goes on
    until rounding stops the fits from getting closer (with EXACT constants
    it reproduces the published moments of Bulletin 17C). None keeps the
    station's own.

    Warnings on the input, also those found before a stop, and numerical
    trouble of the computation (the result's ``status`` is then "warning",
    ``status_message`` names the values it touched), are issued as
    MorvelanWarning. A failure raises Error with the program's message, its
    hint (``err.hint``) and those warnings (``err.warnings``); a station
    whose printed values are not all finite raises Error too (the program
    fails it), with the Result as
    ``err.result``."""
    if not isinstance(station, Station):
        raise TypeError(f"analyse takes a morvelan.Station, not {type(station).__name__}")
    aeps = [] if aep is None else [float(a) for a in ([aep] if isinstance(aep, (int, float)) else aep)]
    level = None if confidence is None else float(confidence)
    constants = _option_override("ema_constants", ema_constants)
    convergence = _option_override("ema_convergence", ema_convergence)
    try:
        res = Result(_morvelan.analyse(station._st, bool(every_pvalue), aeps, level, constants,
                                         convergence))
    except Error as err:
        # As the program: the warnings found before the stop, then the stop
        # (its hint in err.hint).
        for file, line, text in err.warnings:
            _warn(file, line, text)
        raise
    # The warnings and the status straight from the extension: the document
    # is converted only when a field is asked for.
    warnings = res._r.warnings
    for file, line, text in warnings:
        _warn(file, line, text)
    if res._r.status == "not_finite":
        err = Error(res._r.status_message)
        err.status = 1
        err.hint = ""
        err.warnings = list(warnings)
        err.diagnostics = res.diagnostics
        err.result = res
        raise err
    return res


# -------------------------------------------------------------- study page

def _study_entries(results, files):
    items = list(results)
    if files is not None:
        files = list(files)
        if len(files) != len(items):
            raise ValueError(f"files has {len(files)} entries for {len(items)} stations")
    entries = []
    for k, item in enumerate(items):
        name = ""
        if isinstance(item, tuple):
            if len(item) != 2:
                raise TypeError("a station of the page is a Result, an exception, or a pair (name, Result or exception)")
            name, item = str(item[0]), item[1]
        linked = [_os.fspath(f) for f in (files[k] if files is not None else ())]
        if isinstance(item, Result):
            entries.append((name, item._r, "", "", [], linked))
        elif isinstance(item, BaseException):
            # A station whose values are not all finite numbers failed with
            # its result (err.result): its row keeps the counts.
            res = getattr(item, "result", None)
            warned = [] if res is not None else [(w[0], int(w[1]), w[2]) for w in getattr(item, "warnings", ())]
            entries.append((name, res._r if isinstance(res, Result) else None, str(item) or type(item).__name__, "",
                            warned, linked))
        else:
            raise TypeError(f"a station of the page is a Result or an exception, not {type(item).__name__}")
    return entries


def study_page_html(results, *, title=None, files=None):
    """The study page (README, "Study page") of ``results`` as text: one
    self-contained HTML page with a table of the stations in the order
    given, sortable and filtered by name, each row opening to the station's
    plots, fifteen rows, fit, trend tests, warnings and linked files.

    Each item of ``results`` is a Result, or the exception a station failed
    with (``morvelan.Error``; one raised by ``analyse`` for values that are
    not finite keeps its row's counts), or a pair ``(name, Result or
    exception)`` naming the station (by default a Result is named by its
    specification file). ``files``, when given, holds for each station the
    paths of its files to link, relative to the page's folder (report, CSV,
    JSON, plots). ``title`` heads the page."""
    return _morvelan.study_page_html(_study_entries(results, files), title or "").decode("utf-8", errors="replace")


def study_page(results, path, *, title=None, files=None, overwrite=False):
    """Writes the study page of ``results`` (see ``study_page_html``) to
    ``path``, under a temporary name until it is complete. An existing file
    is kept (FileExistsError) unless overwrite is true."""
    data = _morvelan.study_page_html(_study_entries(results, files), title or "")
    _publish(path, data, overwrite)

