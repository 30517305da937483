#!/usr/bin/env python3
# What an engineer does without the run report: pandas reads the console's CSV logs whole, and
# matplotlib draws the same per-package plots (power, temperature, average and lowest thread
# frequency, usage) and the DIMM plot into SVG, gathered in one HTML page.
# Usage: bench/report_pandas.py CPU_LOG MEM_LOG OUTPUT_HTML
import io
import sys

import matplotlib

matplotlib.use("svg")
import matplotlib.pyplot as plt  # noqa: E402
import pandas as pd  # noqa: E402


def svg_of(figure):
    buffer = io.StringIO()
    figure.savefig(buffer, format="svg")
    plt.close(figure)
    text = buffer.getvalue()
    return text[text.index("<svg"):]


def plot(title, unit, series):
    figure, axis = plt.subplots(figsize=(7.6, 2.5))
    for name, frame in series:
        axis.plot(frame.index, frame.values, label=name, linewidth=1)
    axis.set_title(title)
    axis.set_ylabel(unit)
    axis.legend(loc="lower left")
    return svg_of(figure)


def main():
    cpu_path, mem_path, output = sys.argv[1:4]
    cpu = pd.read_csv(cpu_path)
    mem = pd.read_csv(mem_path)
    for frame in (cpu, mem):
        frame["TIME"] = pd.to_datetime(frame["TIME"], format="%Y%m%d_%H%M%S")
    packages = cpu[cpu["CORE"].isna()].set_index("TIME")
    threads = cpu[cpu["CORE"].notna()]
    svgs = []
    for package, rows in packages.groupby("CPU"):
        own = threads[threads["CPU"] == package].groupby("TIME")["FREQ(MHZ)"]
        svgs.append(plot(f"Package {package}: power", "W", [("power", rows["POWER(W)"])]))
        svgs.append(plot(f"Package {package}: temperature", "°C",
                         [("package temperature", rows["TEMPERATURE(C)"])]))
        svgs.append(plot(f"Package {package}: thread frequency", "MHz",
                         [("average of threads", own.mean()), ("lowest thread", own.min())]))
        svgs.append(plot(f"Package {package}: usage", "%", [("usage", rows["USAGE(%)"])]))
    dimms = mem[mem["CHNL"].notna()]
    series = [(f"P{p} C{int(c)} D{int(d)}", rows.set_index("TIME")["TEMPERATURE(C)"])
              for (p, c, d), rows in dimms.groupby(["MEM", "CHNL", "DIMM"])]
    svgs.append(plot("DIMM temperature", "°C", series))
    with open(output, "w", encoding="utf-8") as page:
        page.write("<!DOCTYPE html><html><body>\n" + "\n".join(svgs) + "\n</body></html>\n")


if __name__ == "__main__":
    main()
