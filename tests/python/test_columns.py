"""The columns Python finds by their usual names are those the command-line
tool finds, over many headers made at random from the names sources write."""

import os
import random
import subprocess

from cycleperiod._columns import find_time_columns, usual_price_columns
from cycleperiod._tables import TIME_COLUMN_NAMES, column_key

CLI = os.environ["CYCLEPERIOD_CLI"]
TIME_SPELLINGS = ["Date", "<DATE>", "TIME", "<TIME>", "Datetime", "Date/Time", "timestamp", "Gmt time",
                  "Local time", "open_time", "Open Time", "close_time", "Datum", "Zeit", "Uhrzeit", "Heure", "Fecha",
                  "Hora", "Data", "Ora", "Tijd", "Czas", "day", "epoch", "ts", "Trade Date", "time utc"]
OTHERS = ["Open", "Close", "Volume", "Note", "Ticks"]
VALUES = {"date": "2023-06-30", "time of day": "10:00", "stamp": "2023-06-30 10:00"}


def test_the_time_column_is_the_hosts(tmp_path):
    rng = random.Random(30)
    path = tmp_path / "in.csv"
    for _ in range(150):
        header = rng.sample(TIME_SPELLINGS, rng.randint(0, 4)) + ["High", "Low"] + rng.sample(OTHERS, rng.randint(0, 2))
        rng.shuffle(header)
        values = [VALUES.get(TIME_COLUMN_NAMES.get(column_key(c)), "2") for c in header]
        values[header.index("High")], values[header.index("Low")] = "2", "1"
        path.write_text(",".join(header) + "\n" + ",".join(values) + "\n")
        host = subprocess.run([CLI, str(path)], capture_output=True, text=True)
        assert host.returncode == 0, (header, host.stderr)
        written = host.stdout.split("\n")[0].rsplit(",high,low,", 1)
        found = find_time_columns(header, ("High", "Low"))
        assert (written[0] if len(written) == 2 else None) == (" ".join(found) if found else None), header


def test_the_price_columns_are_the_hosts():
    assert usual_price_columns(["Date", "Max", "<HIGH>", "Min"], "high") == ["<HIGH>"]
    assert usual_price_columns(["Date", "Max", "Min"], "low") == ["Min"]
    assert usual_price_columns(["Najni\u017cszy", "Najwy\u017cszy"], "low") == ["Najni\u017cszy"]
    assert usual_price_columns(["Close"], "high") == []
