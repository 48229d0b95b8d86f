@echo off
net use Z: \\fileserver\home /persistent:no
