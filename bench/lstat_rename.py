# What a careful user would write instead on a medium without a no-replace
# rename: one listing, then per planned pair a look at the new name and a rename.
#   python3 lstat_rename.py DIR PLAN   (PLAN: "SOURCE TARGET" lines, as bench_dir.py writes them)
import os
import sys

directory, plan = sys.argv[1], sys.argv[2]
by_upper = {name.upper(): name for name in os.listdir(directory)}
for line in open(plan, encoding="utf-8"):
    source, target = line.split()
    new = os.path.join(directory, target)
    try:
        os.lstat(new)
    except FileNotFoundError:
        os.rename(os.path.join(directory, by_upper[source]), new)
        continue
    sys.exit("lstat_rename.py: %s is taken" % target)
