-- wrk script: GETs of short links that exist. Give the codes, one per line,
-- in the file named by the CODES environment variable.
local codes = {}
for line in io.lines(os.getenv("CODES")) do codes[#codes + 1] = line end

local next_code = 0
request = function()
  next_code = next_code % #codes + 1
  return wrk.format("GET", "/" .. codes[next_code])
end

done = function(summary, latency, requests)
  io.write(string.format("non-3xx answers: %d\n", summary.errors.status))
end
