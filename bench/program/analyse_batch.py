#!/usr/bin/env python3
"""Per-line figures of one batch from the stand-in relay's log, in which
nginx wrote the time of every answered post to the millisecond.

  analyse_batch.py ACCESS_LOG CLICKED_UNIX_MS PLOT_DATA [WINDOW]

Prints one line:
  lines N first_post_ms F first_thousand_ms A last_thousand_ms B growth G
where A and B are the mean time per line over the first and the last
thousand posts (the span of their log times divided by their count, exact to
a microsecond where single intervals are only whole milliseconds), and G is
B / A. F is the time from the click on the start button to the first answer:
reading the input box, cutting it into lines and the first post. PLOT_DATA
receives "line mean_ms" rows: the mean time per line over a sliding WINDOW
(100) of posts, placed at the window's middle line, for the plot.
"""
import sys


def span_ms(times, first, last):
    return (times[last] - times[first]) * 1000 / (last - first)


def main():
    log, clicked, plot_data = sys.argv[1], float(sys.argv[2]), sys.argv[3]
    window = int(sys.argv[4]) if len(sys.argv) > 4 else 100
    with open(log) as lines:
        times = [float(line.split()[0]) for line in lines if line.strip()]
    count = len(times)
    thousand = min(1000, count - 1)
    first = span_ms(times, 0, thousand)
    last = span_ms(times, count - 1 - thousand, count - 1)
    print("lines %d first_post_ms %.1f first_thousand_ms %.3f last_thousand_ms %.3f growth %.2f"
          % (count, times[0] * 1000 - clicked, first, last, last / first))
    with open(plot_data, "w") as out:
        for end in range(window, count, max(1, window // 4)):
            out.write("%d %.3f\n" % (end - window // 2, span_ms(times, end - window, end)))


if __name__ == "__main__":
    main()
