"""Many symbols on a Dask cluster: a LocalCluster of worker processes here,
any distributed cluster the same way. Each symbol's rows are brought into
one partition and measured there, in index order.

    python3 dask_cluster.py prices.csv
"""
import sys

import dask.dataframe as dd
import pandas as pd
from dask.distributed import Client, LocalCluster

import cycleperiod
import cycleperiod.dask

if __name__ == "__main__":
    prices = pd.read_csv(sys.argv[1])
    table = pd.concat([prices.assign(symbol=f"S{k}", high=prices.high * (1 + k / 10),
                                     low=prices.low * (1 + k / 10)) for k in range(8)],
                      ignore_index=True)
    table = table.sort_values(["date", "symbol"], kind="stable").reset_index(drop=True)

    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None) as cluster, \
            Client(cluster):
        ddf = dd.from_pandas(table, npartitions=4)
        periods = cycleperiod.dask.measure(ddf, by="symbol", outputs=["smooth_period"]).compute()

    print(periods.join(table.symbol).groupby("symbol").smooth_period.last().round(3))
    # The cluster gives what one process gives.
    local = cycleperiod.measure(table, by="symbol")
    pd.testing.assert_frame_equal(periods, local)
