# Checks a level-2 CPU log and its memory log from a guest run; prints "FAIL:" and "seen:" lines.
# Usage: awk -F, -f check-logs.awk -v packages=N -v labels="P:C:T ..." -v started=STAMP CPU MEM
#   labels: each online CPU as package:core:thread; started: when "Test started." came, as the
#   logs stamp rows (YYYYMMDD_hhmmss).
# Every package must be in every row set from the first on, with a detail row per online CPU; no
# cell may be NaN; the guest has no DIMM telemetry, so the memory log has no DIMM rows.

function seconds(stamp) {
  return substr(stamp, 10, 2) * 3600 + substr(stamp, 12, 2) * 60 + substr(stamp, 14, 2)
}

BEGIN {
  headers["cpu"] = "TIME,CPU,CORE,THREAD,FREQ(MHZ),UNCORE FREQ(MHZ),USAGE(%),TEMPERATURE(C),DTS," \
    "Voltage,POWER(W),THERMAL STATUS,THERMAL MARGIN"
  headers["memory"] = "TIME,MEM,MXB,CHNL,DIMM,TEMPERATURE(C),POWER(W)"
}

{ sub(/\r$/, "") }

FNR == 1 {
  log_kind = FILENAME ~ /MEM\.csv$/ ? "memory" : "cpu"
  if ($0 != headers[log_kind]) {
    print "FAIL: " FILENAME " header is \"" $0 "\", expected \"" headers[log_kind] "\""
    exit
  }
  next
}

tolower($0) ~ /nan/ && nan == "" { nan = FILENAME ": " $0 }

# A memory log row per package (no controller, no channel), then one per populated DIMM.
log_kind == "memory" && $3 == "" && $4 == "" { next }
log_kind == "memory" {
  dimm_rows++
  dimm_example = $0
  next
}

# A CPU log row per package (no core), then one per logical processor.
$3 == "" {
  rows[$2]++
  if (!($2 in first)) first[$2] = $1
  if (first_set == "") {
    first_set = $1
    first_row = $0
  }
}
$3 != "" { detail[$2 ":" $3 ":" $4] = 1 }

END {
  if (nan != "") print "FAIL: NaN in a log: " nan
  for (p = 0; p < packages; p++) {
    if (!(p in rows)) {
      print "FAIL: package " p " has no row in the CPU log"
      continue
    }
    if (first[p] != first_set)
      print "FAIL: package " p " first comes in the CPU log at " first[p] ", after the first " \
        "row set (" first_set "): every package belongs in every row set"
    summary = summary " " p ":" rows[p]
  }
  if (first_set == "") {
    print "seen: CPU log without rows"
  } else {
    late = seconds(first_set) - seconds(started)
    if (late < 0) late += 86400
    print "seen: CPU log package rows (package:rows)" summary "; the first row set " late \
      " s after \"Test started.\"; its first row: " first_row
  }

  count = split(labels, want, " ")
  for (i = 1; i <= count; i++) {
    wanted[want[i]] = 1
    if (!(want[i] in detail)) missing = missing " " want[i]
  }
  for (label in detail) if (!(label in wanted)) extra = extra " " label
  if (missing != "" || extra != "")
    print "FAIL: CPU log detail rows: missing package:core:thread [" missing " ], unexpected [" \
      extra " ]"
  if (dimm_rows)
    print "FAIL: " dimm_rows " DIMM rows in the memory log, e.g. \"" dimm_example "\"; the " \
      "guest has no DIMM telemetry"
}
