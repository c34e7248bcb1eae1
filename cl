morvane (2:1.2.3~rc1-4) unstable; urgency=medium

  * x

 -- A <a@b>  Mon, 1 Mar 2100 09:08:07 +0000
