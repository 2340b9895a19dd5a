"""The screen-reader check of the web page: scripts/web/screen_reader_check.py runs it."""
