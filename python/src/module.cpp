// _morvelan: the extension module under the Python package morvelan. It
// holds the library's station and result values and calls the public API;
// the Python layer (morvelan/__init__.py) builds the user-facing objects.
// The analysis and every writer run without the GIL, so that Python threads
// analyse stations in parallel.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "morvelan/morvelan.h"
#include "morvelan/option_texts.h"

namespace py = pybind11;
using namespace morvelan;

namespace {

// An analysed station: the result, its JSON text, that text parsed (without
// the GIL, so that a document costs the GIL only the creation of its Python
// objects) and the console text of the computation.
struct PyResult {
  // Shared ownership lets study_page_html hold a result of its own while it runs without the GIL,
  // even if Python drops the last Result object meanwhile.
  std::shared_ptr<const StationResult> result;
  std::string json;
  // Parsed from json, so the two agree. It is const, which makes every lookup through it the
  // read-only operator[] that neither inserts a key nor checks for one.
  std::shared_ptr<const nlohmann::ordered_json> doc;
  // Kept as raw bytes; the console property decodes it through text(), so a byte that is not UTF-8
  // becomes U+FFFD instead of raising.
  std::string console;
};

// A parsed JSON value as Python objects: objects as `dict_type` (dict or a
// subclass), in the document's order; arrays as lists; numbers as int or
// float as json.loads makes them.
py::object python_value(const nlohmann::ordered_json& v, const py::handle& dict_type, bool plain_dict) {
  using Kind = nlohmann::ordered_json::value_t;
  // The parser stores a non-negative integer as unsigned and a negative one as signed, so both
  // integer cases are needed: 18446744073709551615 fits only the unsigned one.
  switch (v.type()) {
    case Kind::object: {
      // PyDict_New returns a new reference, which the steal takes over without raising the count.
      // Any other type is called with no arguments and has to produce a real dict or an instance
      // of a subclass, because PyDict_SetItem below refuses anything else.
      py::object d = plain_dict ? py::reinterpret_steal<py::object>(PyDict_New()) : dict_type();
      for (auto it = v.begin(); it != v.end(); ++it) {
        const py::str key(it.key());
        const py::object value = python_value(it.value(), dict_type, plain_dict);
        // PyDict_SetItem takes references of its own, so key and value may go at the end of the
        // pass. It writes straight into the dict storage and bypasses a __setitem__ of the
        // subclass. On failure the Python error is already set, and error_already_set carries it
        // on.
        if (PyDict_SetItem(d.ptr(), key.ptr(), value.ptr()) != 0) throw py::error_already_set();
      }
      return d;
    }
    case Kind::array: {
      // The list is made at its full length and filled by index, so no element is appended and the
      // list never has to grow.
      py::list l(v.size());
      for (std::size_t i = 0; i < v.size(); ++i) l[i] = python_value(v[i], dict_type, plain_dict);
      return l;
    }
    // The parser has already refused ill-formed UTF-8, so this decoding needs no replacement
    // character, unlike text() below.
    case Kind::string: return py::str(v.get_ref<const std::string&>());
    case Kind::boolean: return py::bool_(v.get<bool>());
    case Kind::number_integer: return py::int_(v.get<std::int64_t>());
    case Kind::number_unsigned: return py::int_(v.get<std::uint64_t>());
    case Kind::number_float: return py::float_(v.get<double>());
    // JSON null becomes None. The other two kinds do not come out of parsed JSON text and would
    // end as None as well.
    case Kind::null:
    case Kind::discarded:
    case Kind::binary: break;
  }
  return py::none();
}

// Reads one top-level string of the document without converting the rest. The key must exist,
// since operator[] on a const document does not check it; a value that is not a string makes
// get_ref throw.
const std::string& doc_text(const PyResult& r, const char* key) {
  return (*r.doc)[key].get_ref<const std::string&>();
}

// Copies the three arrays into plain records that can be used once the GIL is released. The
// forcecast and c_style flags make pybind11 convert lists and other number types to contiguous
// arrays first. It reads Python memory, so the caller must hold the GIL.
std::vector<DataRecord> records_of(py::array_t<long long, py::array::c_style | py::array::forcecast> years,
                                   py::array_t<double, py::array::c_style | py::array::forcecast> lower,
                                   py::array_t<double, py::array::c_style | py::array::forcecast> upper) {
  // The dimension test comes first because shape(0) is meaningful only for an array that has a
  // first axis; a bare number arrives here with none.
  if (years.ndim() != 1 || lower.ndim() != 1 || upper.ndim() != 1)
    throw Error("years, lower and upper must be one-dimensional");
  const py::ssize_t n = years.shape(0);
  if (lower.shape(0) != n || upper.shape(0) != n)
    throw Error("years, lower and upper must have the same length");
  // Three empty arrays pass both tests and give an empty vector.
  std::vector<DataRecord> r(static_cast<std::size_t>(n));
  // The unchecked views skip the bounds test on each access; the equal lengths established above
  // are what keep index i valid in all three.
  const auto y = years.unchecked<1>();
  const auto lo = lower.unchecked<1>();
  const auto hi = upper.unchecked<1>();
  for (py::ssize_t i = 0; i < n; ++i) {
    // Years arrive as 64-bit values so that one too large for int is refused here rather than
    // wrapped by the cast: 2147483648 throws, 2147483647 passes. The range is symmetric, so
    // -2147483648 is refused too.
    if (y(i) < -2147483647LL || y(i) > 2147483647LL) throw Error("water year out of range: " + std::to_string(y(i)));
    r[static_cast<std::size_t>(i)] = {static_cast<int>(y(i)), lo(i), hi(i)};
  }
  return r;
}

// A text of the library as a Python str: UTF-8, a byte that is not read
// as U+FFFD (a station name in an 8-bit code page must not stop the call).
py::str text(const std::string& s) {
  // The length is passed explicitly, so a zero byte inside the text does not end it. The call
  // returns a new reference, which reinterpret_steal takes over below.
  PyObject* o = PyUnicode_DecodeUTF8(s.data(), static_cast<Py_ssize_t>(s.size()), "replace");
  if (o == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(o);
}

// Both branches are wrapped in py::object because the conditional operator needs one common type.
// A value of 0 comes back as 0.0 and only a missing one as None.
py::object opt(const std::optional<double>& v) { return v ? py::object(py::float_(*v)) : py::object(py::none()); }
py::object opt(const std::optional<int>& v) { return v ? py::object(py::int_(*v)) : py::object(py::none()); }

// The settings as read: None where a setting is not given, texts without
// padding (names as the JSON document shows them).
py::dict spec_dict(const StationSpec& s) {
  // Builds a fresh dict on each call, so changing it in Python leaves the station as it was. Texts
  // pass through text() and cannot fail on a byte that is not UTF-8.
  py::dict d;
  d["station"] = text(display_text(s.station));
  // An empty site number counts as not given and reads as None, while an empty station name stays
  // an empty string.
  d["site_no"] = s.site_no.empty() ? py::object(py::none()) : py::object(text(display_text(s.site_no)));
  d["data_file"] = text(display_text(s.data_file));
  d["genskew"] = opt(s.genskew);
  d["skewsd"] = opt(s.skewsd);
  d["skewmse"] = opt(s.skewmse);
  // The two skew options are shown through option_text, which gets both the value and the text as
  // written; the settings below that use enum_text show the code from the table alone.
  d["skewopt"] = text(display_text(option_text(s.skew_option, s.as_written.skewopt)));
  d["site_skew_method"] = text(display_text(option_text(s.site_skew_method, s.as_written.a_s_skew_opt)));
  d["lomethod"] = std::string(enum_text(s.low_outlier_method).code);
  d["lothresh"] = opt(s.lothresh);
  d["ema_constants"] = std::string(enum_text(s.ema_constants).code);
  d["ema_convergence"] = std::string(enum_text(s.ema_convergence).code);
  d["gagebase"] = opt(s.gagebase);
  // The percentage is shown only while the setting is on. With clt_on false the key reads None,
  // whatever number clt_pct holds.
  d["clt"] = s.clt_on ? py::object(py::float_(s.clt_pct)) : py::object(py::none());
  d["begyear"] = opt(s.begyear);
  d["endyear"] = opt(s.endyear);
  d["histperiod"] = opt(s.histperiod);
  d["csv"] = s.csv;
  py::list t;
  for (const ThresholdSpec& th : s.thresholds) t.append(py::make_tuple(th.tyr_beg, th.tyr_end, th.tl_in, th.tu_in));
  d["thresholds"] = t;
  py::list f;
  // Flags appear here by their JSON name; the pickled state in station_state stores them as enum
  // numbers instead.
  for (const RecordFlagSpan& r : s.record_flags) f.append(py::make_tuple(json_name(r.flag), r.first_year, r.last_year));
  d["record_flags"] = f;
  return d;
}

// Version 2: settings that are not given are None, texts unpadded, the
// station line, site number and record flags carried; version 3: the
// small-sample constants; version 4: the stopping rule of the EMA iteration
// (a version 3 state reads with the standard rule).
constexpr int kStateVersion = 4;

// The inverse of opt(): None gives an empty optional and anything else is cast, which throws when
// the type does not fit. The caller names T, since the Python value alone cannot tell an int
// setting from a double one.
template <typename T>
std::optional<T> opt_of(const py::handle& h) {
  if (h.is_none()) return std::nullopt;
  return h.cast<T>();
}

// Flattens a station into a tuple of seven: version, spec name, two line counts, the settings, the
// records and the warnings. station_of_state reads all of it by position, so the two functions
// have to change together.
py::tuple station_state(const Station& st) {
  const StationSpec& s = st.spec;
  py::list records, thresholds, warnings, flags;
  for (const DataRecord& r : st.records) records.append(py::make_tuple(r.wy_in, r.ql_in, r.qu_in));
  for (const ThresholdSpec& t : s.thresholds) thresholds.append(py::make_tuple(t.tyr_beg, t.tyr_end, t.tl_in, t.tu_in));
  // Flags are stored by enum number, so renumbering RecordFlag would change the meaning of states
  // already pickled. The same holds for the other options stored as int below.
  for (const RecordFlagSpan& f : s.record_flags)
    flags.append(py::make_tuple(static_cast<int>(f.flag), f.first_year, f.last_year));
  // File and text go as bytes so that names in an 8-bit code page survive the round trip
  // unchanged.
  for (const Warning& w : st.warnings) warnings.append(py::make_tuple(py::bytes(w.file), w.line, py::bytes(w.text)));
  // The layout of the state is that of the pickles of earlier versions,
  // which held every option as its text and its value, and the station
  // line padded: the texts are made from the values.
  const std::string station_line =
      s.station_column ? std::string(static_cast<std::size_t>(*s.station_column), ' ') + s.station : std::string();
  // Thirty entries read back by index, from the station name at 0 to ema_convergence at 29. A new
  // setting belongs at the end together with a higher kStateVersion; inserted earlier, it would
  // shift the entries behind it and old states would be read wrongly.
  py::tuple spec = py::make_tuple(
      py::bytes(s.station), py::bytes(station_line), py::bytes(s.data_file), py::bytes(s.site_no),
      py::bytes(std::string(option_text(s.sd_option, s.as_written.sdopt))), static_cast<int>(s.sd_option),
      opt(s.gensd), opt(s.sdmse), opt(s.sdsd),
      py::bytes(std::string(option_text(s.skew_option, s.as_written.skewopt))), static_cast<int>(s.skew_option),
      opt(s.genskew), opt(s.skewmse), opt(s.skewsd),
      py::bytes(std::string(option_text(s.site_skew_method, s.as_written.a_s_skew_opt))),
      static_cast<int>(s.site_skew_method), py::bytes(std::string(enum_text(s.low_outlier_method).code)),
      static_cast<int>(s.low_outlier_method), opt(s.begyear), opt(s.endyear), opt(s.histperiod), opt(s.lothresh),
      opt(s.gagebase), s.csv, s.clt_on, s.clt_pct, thresholds, flags, static_cast<int>(s.ema_constants),
      static_cast<int>(s.ema_convergence));
  return py::make_tuple(kStateVersion, py::bytes(st.spec_name), st.spec_lines, st.data_lines, spec, records,
                        warnings);
}

// A pickled enum value: its number, one of the rows of the enum's table.
template <typename E>
E enum_of(const py::handle& h) {
  // The number is tested before the cast because a static_cast to an enum checks nothing. The test
  // relies on the values running from 0 in step with the table rows: a table of four rows accepts
  // 0 to 3 and refuses 4 and -1.
  const int v = h.cast<int>();
  if (v < 0 || v >= static_cast<int>(enum_texts<E>().size())) throw Error("pickled station: an option value is out of range");
  return static_cast<E>(v);
}

// Rebuilds a station from the tuple made by station_state, for the current version and for version
// 3. A state of another shape or version throws Error, and a field of the wrong type throws a cast
// error, so no half-filled station is returned.
Station station_of_state(const py::tuple& t) {
  // The size is tested before the first entry is read. A tuple that does not have seven entries
  // counts as version 0, which the next line refuses with the ordinary message.
  const int version = t.size() == 7 ? t[0].cast<int>() : 0;
  if (version != kStateVersion && version != 3) throw Error("pickled station of another version");
  Station st;
  st.spec_name = t[1].cast<std::string>();
  st.spec_lines = t[2].cast<int>();
  st.data_lines = t[3].cast<int>();
  const py::tuple sp = t[4].cast<py::tuple>();
  // A version 3 state has no entry for the EMA stopping rule and so holds 29 settings, one fewer
  // than version 4. Once the length is known, the fixed indices below stay inside the tuple.
  if (sp.size() != (version == 3 ? 29U : 30U)) throw Error("pickled station of another version");
  StationSpec& s = st.spec;
  s.station = sp[0].cast<std::string>();
  // The station line (of any width) gives the column of the name.
  const std::string station_line = sp[1].cast<std::string>();
  // The leading blanks are the column: three blanks before the name give 3, and a name at the very
  // start gives 0. An empty or blank line leaves the column unset, which is what station_state
  // writes for a station without one.
  if (const std::size_t b = station_line.find_first_not_of(' '); b != std::string::npos)
    s.station_column = static_cast<int>(b);
  s.data_file = sp[2].cast<std::string>();
  s.site_no = sp[3].cast<std::string>();
  // The value at index 5 is read before the text at index 4 because as_written_text needs both.
  // The same turn of order applies to SKEWOPT and the site skew method below.
  s.sd_option = enum_of<WeightOption>(sp[5]);
  s.as_written.sdopt = as_written_text(s.sd_option, sp[4].cast<std::string>());
  s.gensd = opt_of<double>(sp[6]);
  s.sdmse = opt_of<double>(sp[7]);
  s.sdsd = opt_of<double>(sp[8]);
  s.skew_option = enum_of<WeightOption>(sp[10]);
  s.as_written.skewopt = as_written_text(s.skew_option, sp[9].cast<std::string>());
  s.genskew = opt_of<double>(sp[11]);
  s.skewmse = opt_of<double>(sp[12]);
  s.skewsd = opt_of<double>(sp[13]);
  s.site_skew_method = enum_of<SiteSkewMethod>(sp[15]);
  s.as_written.a_s_skew_opt = as_written_text(s.site_skew_method, sp[14].cast<std::string>());
  // sp[16], the LOMETHOD code, is the code of sp[17].
  s.low_outlier_method =
      enum_of<LowOutlierMethod>(sp[17]);
  s.begyear = opt_of<int>(sp[18]);
  s.endyear = opt_of<int>(sp[19]);
  s.histperiod = opt_of<int>(sp[20]);
  s.lothresh = opt_of<double>(sp[21]);
  s.gagebase = opt_of<double>(sp[22]);
  s.csv = sp[23].cast<bool>();
  s.clt_on = sp[24].cast<bool>();
  s.clt_pct = sp[25].cast<double>();
  // The braces follow the order in which station_state packed the tuple: first year, last year,
  // lower limit, upper limit.
  for (const py::handle h : sp[26].cast<py::list>()) {
    const py::tuple x = h.cast<py::tuple>();
    s.thresholds.push_back({x[0].cast<int>(), x[1].cast<int>(), x[2].cast<double>(), x[3].cast<double>()});
  }
  for (const py::handle h : sp[27].cast<py::list>()) {
    const py::tuple x = h.cast<py::tuple>();
    s.record_flags.push_back(
        {enum_of<RecordFlag>(x[0]), x[1].cast<int>(), x[2].cast<int>()});
  }
  s.ema_constants = enum_of<EmaConstants>(sp[28]);
  // Entry 29 does not exist in a version 3 state and reading it would raise an index error, so the
  // member keeps the default of StationSpec.
  if (version > 3) s.ema_convergence = enum_of<EmaConvergence>(sp[29]);
  for (const py::handle h : t[5].cast<py::list>()) {
    const py::tuple x = h.cast<py::tuple>();
    st.records.push_back({x[0].cast<int>(), x[1].cast<double>(), x[2].cast<double>()});
  }
  for (const py::handle h : t[6].cast<py::list>()) {
    const py::tuple x = h.cast<py::tuple>();
    st.warnings.push_back({x[0].cast<std::string>(), x[1].cast<int>(), x[2].cast<std::string>()});
  }
  return st;
}

// The diagnostics of a result or a stop, in order, as morvelan.Diagnostic
// tuples: the kind's name, the console text, the numbers, the values being
// computed, and whether the console showed it.
py::tuple diagnostics_tuple(const std::vector<Diagnostic>& ds) {
  // The type is fetched from the imported module on each call, which after the first import is a
  // lookup, so no static Python object has to outlive the interpreter. The function creates Python
  // objects and needs the GIL.
  const py::object type = py::module_::import("morvelan._morvelan").attr("Diagnostic");
  // Messages are made for the whole list at once and matched by index, so messages[i] must belong
  // to ds[i].
  const std::vector<std::string> messages = diagnostic_messages(ds);
  py::tuple out(ds.size());
  for (std::size_t i = 0; i < ds.size(); ++i) {
    const Diagnostic& d = ds[i];
    py::tuple numbers(d.numbers.size());
    for (std::size_t j = 0; j < d.numbers.size(); ++j) numbers[j] = py::float_(d.numbers[j]);
    // The arguments are positional and follow the fields of the Diagnostic namedtuple set up in
    // the module body: kind, message, numbers, where, console. Changing one order means changing
    // the other.
    out[i] = type(py::str(std::string(diagnostic_kind_name(d.kind))), text(messages[i]), numbers, text(d.where),
                  py::bool_(d.console));
  }
  return out;
}

// The importer's settings as import_nwis and fetch_peaks take them.
NwisImportOptions import_options(const std::vector<std::string>& exclude_codes,
                                 const std::vector<std::string>& keep_codes, const py::object& historic_threshold,
                                 bool strict, std::optional<double> genskew, std::optional<double> skewsd,
                                 std::optional<double> skewmse, const std::string& skewopt,
                                 const std::string& lomethod) {
  // Collects the settings that the two importers share. The site is not among them: import_nwis
  // sets it afterwards, and fetch_peaks passes its list of sites separately.
  NwisImportOptions o;
  o.strict = strict;
  o.genskew = genskew;
  o.skewsd = skewsd;
  o.skewmse = skewmse;
  o.skewopt = skewopt;
  o.lomethod = lomethod;
  o.exclude_codes = exclude_codes;
  o.keep_codes = keep_codes;
  // A separate flag records that a threshold was given, so 0.0 is a real threshold and differs
  // from None. The cast touches a Python object, so this function has to run before the GIL is
  // released.
  if (!historic_threshold.is_none()) {
    o.has_historic_threshold = true;
    o.historic_threshold = historic_threshold.cast<double>();
  }
  return o;
}

}  // namespace

PYBIND11_MODULE(_morvelan, m) {
  m.doc() = "Flood-frequency analysis of annual peak discharges (EMA, log-Pearson Type III): the library's values";
  // The codes of the options, from the library's tables (option_texts.h):
  // {"lomethod": ["MGBT", "GBT", "FIXE", "NONE"], ...}.
  const auto codes = [](auto rows) {
    py::list l;
    // Rows without a code are left out, so a position in this list need not equal the enum number.
    for (const auto& r : rows)
      if (!r.code.empty()) l.append(py::str(std::string(r.code)));
    return l;
  };
  py::dict option_codes;
  option_codes["lomethod"] = codes(enum_texts<LowOutlierMethod>());
  option_codes["site_skew_method"] = codes(enum_texts<SiteSkewMethod>());
  option_codes["skewopt"] = codes(enum_texts<WeightOption>());
  option_codes["ema_constants"] = codes(enum_texts<EmaConstants>());
  option_codes["ema_convergence"] = codes(enum_texts<EmaConvergence>());
  option_codes["record_flag"] = codes(enum_texts<RecordFlag>());
  m.attr("option_codes") = option_codes;
  py::list kinds;
  for (const DiagnosticKindText& row : kDiagnosticKindTexts) kinds.append(py::str(std::string(row.name)));
  // A tuple, so that Python code cannot change the shared list of names by accident.
  m.attr("diagnostic_kinds") = py::tuple(kinds);
  m.def("output_formats", [] { return output_formats(); });
  // morvelan.Error: the console's message and the exit status the program
  // would give. The translator finds the type through the module rather
  // than a static.
  py::exception<Error>(m, "Error");
  m.attr("Diagnostic") = py::module_::import("collections")
                             .attr("namedtuple")("Diagnostic", py::make_tuple("kind", "message", "numbers", "where",
                                                                              "console"));
  // pybind11 calls this with the GIL held when a bound function throws. Only Error is caught;
  // another exception leaves the lambda again and pybind11 offers it to the next translator.
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const Error& e) {
      py::object type = py::module_::import("morvelan._morvelan").attr("Error");
      py::object exc = type(py::str(e.what()));
      // The extra facts are set as attributes on the exception instance, so str(exc) remains the
      // bare message and Python code reads status, hint, warnings and diagnostics separately.
      exc.attr("status") = e.status();
      // What to change, and the warnings found before the stop, as the
      // program prints them (the hint after " in specification file NAME: ").
      exc.attr("hint") = text(e.hint());
      py::list warnings;
      for (const Warning& w : e.warnings()) warnings.append(py::make_tuple(text(w.file), w.line, text(w.text)));
      exc.attr("warnings") = warnings;
      exc.attr("diagnostics") = diagnostics_tuple(e.diagnostics());
      // Sets the Python error from the finished instance. PyErr_SetObject takes its own
      // references, so type and exc may be released when the handler ends.
      PyErr_SetObject(type.ptr(), exc.ptr());
    }
  });

  // The shared_ptr holder matches what the functions below return, so a station made without the
  // GIL is handed to Python without another copy.
  py::class_<Station, std::shared_ptr<Station>>(m, "Station")
      .def_property_readonly("spec_name", [](const Station& s) { return text(s.spec_name); })
      .def_property_readonly("spec", [](const Station& s) { return spec_dict(s.spec); })
      .def_property_readonly("years",
                             [](const Station& s) {
                               // A new array is filled on each access. Writing to it from Python
                               // does not alter the station, and a loop that reads the property
                               // repeatedly copies the records each time.
                               py::array_t<long long> a(static_cast<py::ssize_t>(s.records.size()));
                               auto v = a.mutable_unchecked<1>();
                               for (std::size_t i = 0; i < s.records.size(); ++i)
                                 v(static_cast<py::ssize_t>(i)) = s.records[i].wy_in;
                               return a;
                             })
      .def_property_readonly("lower",
                             [](const Station& s) {
                               // The lower ends of the flow ranges, in the same order as years and
                               // upper, so that index i means the same record in all three arrays.
                               py::array_t<double> a(static_cast<py::ssize_t>(s.records.size()));
                               auto v = a.mutable_unchecked<1>();
                               for (std::size_t i = 0; i < s.records.size(); ++i)
                                 v(static_cast<py::ssize_t>(i)) = s.records[i].ql_in;
                               return a;
                             })
      .def_property_readonly("upper",
                             [](const Station& s) {
                               py::array_t<double> a(static_cast<py::ssize_t>(s.records.size()));
                               auto v = a.mutable_unchecked<1>();
                               for (std::size_t i = 0; i < s.records.size(); ++i)
                                 v(static_cast<py::ssize_t>(i)) = s.records[i].qu_in;
                               return a;
                             })
      .def_property_readonly("warnings",
                             [](const Station& s) {
                               py::list l;
                               for (const Warning& w : s.warnings)
                                 l.append(py::make_tuple(text(w.file), w.line, text(w.text)));
                               return l;
                             })
      // Pickling (for engines that ship tasks to other processes): every
      // field, texts as bytes, numbers as Python floats (exact doubles).
      .def(py::pickle([](const Station& s) { return station_state(s); },
                      [](const py::tuple& t) { return std::make_shared<Station>(station_of_state(t)); }));

  py::class_<PyResult>(m, "Result")
      .def_property_readonly("json", [](const PyResult& r) { return r.json; })
      // The document's parts the wrapper needs on every analysis, without
      // converting the rest.
      .def_property_readonly("status", [](const PyResult& r) { return doc_text(r, "status"); })
      .def_property_readonly("status_message", [](const PyResult& r) { return doc_text(r, "status_message"); })
      .def_property_readonly("warnings",
                             [](const PyResult& r) {
                               py::list l;
                               // These strings come from the parsed document and are valid UTF-8,
                               // so they are passed on directly, while the warnings of Station go
                               // through text().
                               for (const auto& w : (*r.doc)["warnings"])
                                 l.append(py::make_tuple(w["file"].get_ref<const std::string&>(),
                                                         w["line"].get<int>(),
                                                         w["text"].get_ref<const std::string&>()));
                               return l;
                             })
      // The whole document as Python objects, objects as `dict_type`.
      .def("to_python",
           [](const PyResult& r, const py::object& dict_type) {
             // Compares identity with the built-in dict, so a subclass does not count as plain.
             // The answer is worked out once here and passed down the recursion, which then makes
             // plain dicts without a Python call.
             const bool plain = dict_type.is(py::reinterpret_borrow<py::object>(
                 reinterpret_cast<PyObject*>(&PyDict_Type)));
             return python_value(*r.doc, dict_type, plain);
           })
      .def_property_readonly("console", [](const PyResult& r) { return text(r.console); })
      .def_property_readonly("diagnostics", [](const PyResult& r) { return diagnostics_tuple(r.result->diagnostics); })
      .def_property_readonly("requested_console",
                             [](const PyResult& r) {
                               // Without requested probabilities the optional is empty and the
                               // property gives an empty string rather than None.
                               return text(r.result->requested ? r.result->requested->console : std::string());
                             })
      .def("output",
           [](const PyResult& r, const std::string& format) {
             std::string bytes;
             {
               // The inner block ends the release before py::bytes is built, since creating a
               // Python object needs the GIL. If output_bytes throws, the guard takes the GIL back
               // while unwinding, before the translator runs.
               py::gil_scoped_release nogil;
               bytes = output_bytes(*r.result, format);
             }
             return py::bytes(bytes);
           })
      .def("plot", [](const PyResult& r, const std::string& format) {
        std::string bytes;
        {
          // The same pattern as in output: the drawing fills a C++ string without the GIL, and the
          // bytes object is made after the block.
          py::gil_scoped_release nogil;
          bytes = plot_bytes(*r.result, format);
        }
        return py::bytes(bytes);
      });

  // The study page of (name, result or None, error, station name, warnings,
  // files) entries, in order.
  m.def("study_page_html",
        [](const py::list& entries, const std::string& title) {
          // Everything is copied out of the Python list into C++ values first, because the page is
          // built without the GIL and must not touch the entries then.
          std::vector<StudyStation> stations;
          std::vector<std::shared_ptr<const StationResult>> held;
          for (const py::handle& e : entries) {
            const py::tuple t = py::reinterpret_borrow<py::tuple>(e);
            StudyStation s;
            s.name = t[0].cast<std::string>();
            if (!t[1].is_none()) {
              // StudyStation holds a bare pointer. The shared_ptr in held keeps the result alive
              // until the page is done, even if another thread empties the list or drops the
              // Result in the meantime.
              held.push_back(t[1].cast<const PyResult&>().result);
              s.result = held.back().get();
            }
            s.error = t[2].cast<std::string>();
            s.station = t[3].cast<std::string>();
            for (const py::handle& w : t[4]) {
              const py::tuple wt = py::reinterpret_borrow<py::tuple>(w);
              s.warnings.push_back({wt[0].cast<std::string>(), wt[1].cast<int>(), wt[2].cast<std::string>()});
            }
            s.files = t[5].cast<std::vector<std::string>>();
            stations.push_back(std::move(s));
          }
          std::string page;
          {
            py::gil_scoped_release nogil;
            page = study_page_html(stations, title);
          }
          return py::bytes(page);
        },
        py::arg("entries"), py::arg("title"));
  m.def("version", &version);
  m.def("read_station",
        [](const std::string& path) {
          // The path is already a C++ string here. The guard is destroyed when the lambda returns,
          // so pybind11 converts the returned pointer with the GIL held again.
          py::gil_scoped_release nogil;
          return std::make_shared<Station>(read_station(path));
        },
        py::arg("spec_path"));
  m.def("station_from_text",
        [](const std::string& spec_text, py::array_t<long long, py::array::c_style | py::array::forcecast> years,
           py::array_t<double, py::array::c_style | py::array::forcecast> lower,
           py::array_t<double, py::array::c_style | py::array::forcecast> upper, const std::string& spec_name) {
          // The arrays are read before the release. Being parameters, they are destroyed after the
          // local guard has taken the GIL back, so their reference counts are changed with it
          // held.
          std::vector<DataRecord> records = records_of(years, lower, upper);
          py::gil_scoped_release nogil;
          return std::make_shared<Station>(station_from_text(spec_text, std::move(records), spec_name));
        },
        py::arg("spec_text"), py::arg("years"), py::arg("lower"), py::arg("upper"), py::arg("spec_name") = "");
  m.def("analyse",
        [](const Station& station, bool every_pvalue, const std::vector<double>& aep, py::object confidence,
           const std::string& ema_constants, const std::string& ema_convergence) {
          // "ALL" or "EXACT" in place of the station's EMA_CONSTANTS, "STANDARD"
          // or "FIXED_POINT" in place of its EMA_CONVERGENCE; empty: its own.
          Station chosen;
          // The station is used in place unless an override is given; then a copy is changed and
          // analysed. The Python object stays untouched, so several threads may analyse the same
          // station with different settings.
          const Station* st = &station;
          if (!ema_constants.empty() || !ema_convergence.empty()) {
            chosen = station;
            st = &chosen;
          }
          if (!ema_constants.empty()) {
            // Any text other than EXACT selects all observations; a misspelled value is not
            // reported here.
            chosen.spec.ema_constants = ema_constants == "EXACT" ? EmaConstants::exact_observations
                                                                 : EmaConstants::all_observations;
          }
          if (!ema_convergence.empty()) {
            // A text that is not in the table falls back to the standard rule without an error.
            chosen.spec.ema_convergence =
                enum_of_code<EmaConvergence>(ema_convergence).value_or(EmaConvergence::standard);
          }
          PyResult r;
          AnalysisOptions options;
          options.every_pvalue = every_pvalue;
          options.aep = aep;
          // The cast reads a Python object and so stands before the release; None leaves the
          // confidence unset, and the analysis uses its own default.
          if (!confidence.is_none()) options.confidence = confidence.cast<double>();
          py::gil_scoped_release nogil;
          std::ostringstream console;
          auto result = std::make_shared<StationResult>(analyse_station(*st, &console, options));
          // The order follows the dependencies: the text is made from the result, the document
          // from the text, and the result is moved away last because json_text still reads it.
          r.json = json_text(*result);
          r.doc = std::make_shared<const nlohmann::ordered_json>(nlohmann::ordered_json::parse(r.json));
          r.console = console.str();
          r.result = std::move(result);
          return r;
        },
        py::arg("station"), py::arg("every_pvalue") = false, py::arg("aep") = std::vector<double>{},
        py::arg("confidence") = py::none(), py::arg("ema_constants") = "", py::arg("ema_convergence") = "");
  m.def("import_nwis",
        [](const std::string& path, const std::string& site, const std::vector<std::string>& exclude_codes,
           const std::vector<std::string>& keep_codes, py::object historic_threshold, bool strict,
           std::optional<double> genskew, std::optional<double> skewsd, std::optional<double> skewmse,
           const std::string& skewopt, const std::string& lomethod) {
          // The options are built with the GIL held, since historic_threshold is still a Python
          // object at this point.
          NwisImportOptions o = import_options(exclude_codes, keep_codes, historic_threshold, strict, genskew, skewsd,
                                               skewmse, skewopt, lomethod);
          o.site = site;
          std::vector<std::shared_ptr<Station>> out;
          py::gil_scoped_release nogil;
          // Each station is moved into a shared_ptr of its own, so Python can keep one from the
          // list without holding the others.
          for (Station& s : import_nwis(path, o)) out.push_back(std::make_shared<Station>(std::move(s)));
          return out;
        },
        py::arg("rdb_path"), py::arg("site") = "", py::arg("exclude_codes") = std::vector<std::string>{},
        py::arg("keep_codes") = std::vector<std::string>{}, py::arg("historic_threshold") = py::none(),
        py::arg("strict") = false, py::arg("genskew") = py::none(), py::arg("skewsd") = py::none(),
        py::arg("skewmse") = py::none(), py::arg("skewopt") = "STATION", py::arg("lomethod") = "MGBT");
  m.def("with_settings",
        [](const Station& station, const std::string& spec_text) {
          py::gil_scoped_release nogil;
          // Returns a new station; the one passed in is const and keeps its settings.
          return std::make_shared<Station>(with_settings(station, spec_text));
        },
        py::arg("station"), py::arg("spec_text"));
  m.def("fetch_peaks",
        [](const std::vector<std::string>& sites, const std::string& source, const std::string& base_url,
           double timeout, int retries, double retry_wait, double max_wait, const std::string& out_dir,
           const std::vector<std::string>& exclude_codes, const std::vector<std::string>& keep_codes,
           py::object historic_threshold, bool strict, std::optional<double> genskew, std::optional<double> skewsd,
           std::optional<double> skewmse, const std::string& skewopt, const std::string& lomethod) {
          FetchPeaksOptions f;
          f.import = import_options(exclude_codes, keep_codes, historic_threshold, strict, genskew, skewsd, skewmse,
                                    skewopt, lomethod);
          f.source = source;
          f.base_url = base_url;
          f.timeout_seconds = timeout;
          f.retries = retries;
          f.retry_wait_seconds = retry_wait;
          f.max_wait_seconds = max_wait;
          f.out_dir = out_dir;
          std::vector<std::shared_ptr<Station>> out;
          // Released for the whole fetch, including any waiting between attempts, so other Python
          // threads keep running meanwhile.
          py::gil_scoped_release nogil;
          for (Station& s : fetch_peaks(sites, f)) out.push_back(std::make_shared<Station>(std::move(s)));
          return out;
        },
        py::arg("sites"), py::arg("source"), py::arg("base_url"), py::arg("timeout"), py::arg("retries"),
        py::arg("retry_wait"), py::arg("max_wait"), py::arg("out_dir"), py::arg("exclude_codes"),
        py::arg("keep_codes"), py::arg("historic_threshold"), py::arg("strict"), py::arg("genskew") = py::none(),
        py::arg("skewsd") = py::none(), py::arg("skewmse") = py::none(), py::arg("skewopt") = "STATION",
        py::arg("lomethod") = "MGBT");
}
