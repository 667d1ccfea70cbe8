namespace tallivant {}
