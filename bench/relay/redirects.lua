-- wrk: GET /<code> over the codes in the file BENCH_CODES names, one code a
-- line, in turn; with BENCH_SUFFIX (".svg") after each code, the QR codes.
local codes = {}
for line in io.lines(os.getenv("BENCH_CODES")) do
  codes[#codes + 1] = line
end
local suffix = os.getenv("BENCH_SUFFIX") or ""
local index = 0

request = function()
  index = index % #codes + 1
  return wrk.format("GET", "/" .. codes[index] .. suffix)
end

done = function(summary, latency, requests)
  io.write(string.format("error answers (status 400 and up): %d\n", summary.errors.status))
end
