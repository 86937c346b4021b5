# What a user would write instead: one listing, then a rename per planned pair.
#   python3 naive_rename.py DIR PLAN   (PLAN: "SOURCE TARGET" lines, as bench_dir.py writes them)
import os
import sys

directory, plan = sys.argv[1], sys.argv[2]
by_upper = {name.upper(): name for name in os.listdir(directory)}
for line in open(plan, encoding="utf-8"):
    source, target = line.split()
    os.rename(os.path.join(directory, by_upper[source]), os.path.join(directory, target))
