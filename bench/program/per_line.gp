# Time per line against line number: tessaro.exe's batch, the same batch in a
# Wine prefix without its theme, and the bare WinINet loop of the same
# round; each a sliding mean over 100 posts. Called by scripts/bench.sh with
# tessaro, unthemed, bare and out set.
set terminal pngcairo size 900,500 noenhanced
set output out
set title "Time per line against line number (sliding mean over 100 lines)"
set xlabel "line"
set ylabel "ms per line"
set yrange [0:22]
set key at graph 0.98, graph 0.97 right top opaque box
set grid
plot tessaro using 1:2 with lines lw 2 title "tessaro.exe", \
     unthemed using 1:2 with lines lw 2 title "tessaro.exe, prefix without theme", \
     bare using (column(0) + 1):1 smooth sbezier with lines lw 2 title "bare WinINet loop (smoothed)"
