# Orestimba Creek with the low-outlier threshold that Bulletin 17C's
# Example 2 publishes (782 cfs, 30 PILFs) fixed, to compare the fit with the
# published moments; orestimba.spc runs the multiple Grubbs-Beck test, which
# finds 41 low outliers below 1,270 cfs.  Run from this directory.
STATION 11274500 ORESTIMBA CREEK NEAR NEWMAN, CA (B17C EX. 2, LO 782 CFS)
I       orestimba.txt
BEGYEAR 1932
ENDYEAR 2013
THRESHOLD 1932 2013          0 1.0E99
SKEWOPT STATION
LOMETHOD FIXE
LOTHRESH 782
CSV     YES
