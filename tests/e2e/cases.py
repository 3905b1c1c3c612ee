"""Runs the cases of an end-to-end test script: every case is run and reported, then the run fails
if any did."""


def run_cases(cases):
    passed = failed = 0
    for fn in cases:
        try:
            fn()
            passed += 1
            print('ok    %s' % fn.__name__)
        except Exception as e:  # report every case, then fail the run
            failed += 1
            print('FAIL  %s: %s' % (fn.__name__, e))
    print('%d passed, %d failed' % (passed, failed))
    return 1 if failed else 0
