#!/usr/bin/env python3
"""Writes the seeds of the language table fuzz corpus (language_table_corpus) beside this file."""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
SEEDS = [
    'KEY,English,Chinese\nhello,Hello,\u4f60\u597d\n',
    'KEY,English\nquote,"a, ""b""\nc",x\n',
    'KEY,English\nunclosed,"never closed\nmore\n',
    'KEY\nonly,title\n',
    'KEY,English,French\n,empty key\nk\nk,1,2,3,4\nk,again\n',
    'KEY,English\r\n\r\nline,one\\ntwo\r\n',
    '// comment\nkey = value\n=x\ny=\nz=1=2\n',
    'KEY,A,B,C,D\ntap,a,b,c,d\ntap Mobile,,,\ntap Controller,x\n',
    '\x00\x01\x02,\x1f\n\xff\xfe,\n',
    'KEY,English\n"""",""""""\n",\n',
    'KEY,English,English\ndup,one,two\n',
    '',
]
path = os.path.join(HERE, "language_table_corpus")
os.makedirs(path, exist_ok=True)
for i, seed in enumerate(SEEDS):
    with open(os.path.join(path, "seed-%03d" % i), "wb") as out:
        out.write(seed.encode("utf-8", "surrogateescape") if "\xff" not in seed else seed.encode("latin-1"))
