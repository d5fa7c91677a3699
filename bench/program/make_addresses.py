#!/usr/bin/env python3
"""Writes a paste of long web addresses as the program's input box holds it:
GBK bytes, one address a line, lines ending in CR LF. The mix is fixed by a
seed, so every run posts the same bytes:
  - plain ASCII addresses with short queries,
  - addresses with a Chinese path and a Chinese query,
  - long query strings of tracking parameters, some with Chinese values.

  make_addresses.py COUNT OUT_FILE [--blank-every N]

With --blank-every N, N-1 blank lines follow each address, so that a paste of
COUNT*N lines holds COUNT addresses.
"""
import argparse
import random

HOSTS = ["item.taobao.com", "detail.tmall.com", "www.example.cn", "news.sina.com.cn", "s.click.taobao.com"]
WORDS_CN = ["连衣裙", "女装", "夏季", "新款", "手机", "数码", "北京", "上海", "优惠券", "包邮", "正品", "旗舰店"]
WORDS_EN = ["spm", "id", "ali_trackid", "pvid", "scm", "utm_source", "utm_medium", "ref", "skuId", "ns", "abbucket"]


def ascii_address(rng):
    return "http://%s/item.htm?id=%d&ns=1" % (rng.choice(HOSTS), rng.randrange(10**11, 10**12))


def chinese_address(rng):
    path = "/".join(rng.choice(WORDS_CN) for _ in range(2))
    query = "q=%s&cat=%s" % ("".join(rng.sample(WORDS_CN, 3)), rng.choice(WORDS_CN))
    return "http://%s/%s/list?%s&page=%d" % (rng.choice(HOSTS), path, query, rng.randrange(1, 50))


def long_query_address(rng):
    pairs = []
    for _ in range(rng.randrange(12, 24)):
        key = rng.choice(WORDS_EN)
        value = rng.choice(WORDS_CN) if rng.random() < 0.2 else "%x" % rng.getrandbits(64)
        pairs.append("%s=%s" % (key, value))
    return "https://%s/i%d.htm?%s" % (rng.choice(HOSTS), rng.randrange(10**9, 10**10), "&".join(pairs))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("count", type=int)
    parser.add_argument("out")
    parser.add_argument("--blank-every", type=int, default=1)
    args = parser.parse_args()
    rng = random.Random(20261230)
    kinds = [ascii_address] * 4 + [chinese_address] * 3 + [long_query_address] * 3
    with open(args.out, "wb") as out:
        for _ in range(args.count):
            out.write(rng.choice(kinds)(rng).encode("gbk") + b"\r\n")
            out.write(b"\r\n" * (args.blank_every - 1))


if __name__ == "__main__":
    main()
