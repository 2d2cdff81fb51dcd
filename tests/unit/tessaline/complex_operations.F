C     REAL, COMPLEX and DOUBLE COMPLEX coefficients and the complex part and
C     conversion operations, called from Fortran as post-processed sparse
C     derivative code calls them. x and y are the independents 1 and 2.
#ifdef HANDLE64
#define HANDLE integer*8
#else
#define HANDLE integer
#endif
      program cplxop
      HANDLE gx, gy, gz, gw, gr, gc, gq, gd, none
      parameter (none = -1)
      complex c1, ccol(2)
      double complex z1, zcol(2)
      real s1, scol(2)
      double precision dcol(2)
      integer nerr
      logical bad

      bad = .false.
      gx = 0
      gy = 0
      gz = 0
      gw = 0
      gr = 0
      gc = 0
      gq = 0
      gd = 0
      call tsl_seed(gx, 1)
      call tsl_seed(gy, 2)

C     z = cmplx(x, y): dz = e1 + i e2
      call tsl_ssp2c(gz, gx, gy)
C     w = (2, 1) * z: dw = (2, 1) e1 + (-1, 2) e2
      c1 = (2.0, 1.0)
      call tsl_cspg1(gw, c1, gz)
      call tsl_cdense(gw, ccol, 2)
      if (ccol(1) .ne. (2.0, 1.0) .or. ccol(2) .ne. (-1.0, 2.0)) then
         print *, 'cspg1:', ccol
         bad = .true.
      endif
C     r = aimag(w)
      call tslv_cspim(gr, gw)
      call tsl_sdense(gr, scol, 2)
      if (scol(1) .ne. 1.0 .or. scol(2) .ne. 2.0) then
         print *, 'cspim:', scol
         bad = .true.
      endif
C     c = conjg(w)
      call tsl_cspcj(gc, gw)
      call tsl_cdense(gc, ccol, 2)
      if (ccol(1) .ne. (2.0, -1.0) .or. ccol(2) .ne. (-1.0, -2.0)) then
         print *, 'cspcj:', ccol
         bad = .true.
      endif
C     r = real(w)
      call tsl_csp2s(gr, gw)
      call tsl_sdense(gr, scol, 2)
      if (scol(1) .ne. 2.0 .or. scol(2) .ne. -1.0) then
         print *, 'csp2s:', scol
         bad = .true.
      endif
C     q = 0.5 x + 0.5 y in single precision
      s1 = 0.5
      call tsl_sspg2(gq, s1, gx, s1, gy)
      call tsl_sdense(gq, scol, 2)
      if (scol(1) .ne. 0.5 .or. scol(2) .ne. 0.5) then
         print *, 'sspg2:', scol
         bad = .true.
      endif
C     d = dcmplx(x) * (0, 1) + q: the second cmplx argument is absent
      call tsl_dsp2z(gd, gx, none)
      z1 = (0d0, 1d0)
      call tslv_zspg2(gd, z1, gd, z1, gq)
      call tsl_zdense(gd, zcol, 2)
      if (zcol(1) .ne. (0d0, 1.5d0) .or. zcol(2) .ne. (0d0, 0.5d0)) then
         print *, 'zspg2:', zcol
         bad = .true.
      endif
C     dble(d)
      call tsl_zsp2d(gd, gd)
      call tsl_ddense(gd, dcol, 2)
      if (dcol(1) .ne. 0d0 .or. dcol(2) .ne. 0d0) then
         print *, 'zsp2d:', dcol
         bad = .true.
      endif

      call tsl_errors(nerr)
      if (nerr .ne. 0) bad = .true.
      call tsl_free_all
      if (bad) stop 1
      print *, 'complex operations match'
      end
