@echo off
net use S: \\fileserver\shared
