C     MINPACK's eighteen least-squares test problems (SSQFCN, its
C     hand-coded Jacobian SSQJAC and starting points INITPT, from the
C     test driver of LMDER1) behind the interface of the Jacobian driver.
C     Jacobians are dense: FJAC(i, j) = derivative of FVEC(i) by X(j).
      SUBROUTINE PINFO(NPROB, N, M, NAME, CRS)
      INTEGER NPROB, N, M
      CHARACTER*(*) NAME
      LOGICAL CRS
      M = MAX(M, N)
      CRS = .FALSE.
      WRITE (NAME, '(A, I2.2)') 'ssqfcn-', NPROB
      RETURN
      END

      SUBROUTINE PINIT(NPROB, N, X)
      INTEGER NPROB, N
      DOUBLE PRECISION X(N)
      CALL INITPT(N, X, NPROB, 1.0D0)
      RETURN
      END

      SUBROUTINE PFUN(NPROB, N, M, X, F)
      INTEGER NPROB, N, M
      DOUBLE PRECISION X(N), F(M)
      CALL SSQFCN(M, N, X, F, NPROB)
      RETURN
      END

      SUBROUTINE PPATT(NPROB, N, M, ROWPTR, COLIND)
      INTEGER NPROB, N, M, ROWPTR(M + 1), COLIND(*)
      RETURN
      END

      SUBROUTINE PHAND(NPROB, N, M, X, FJAC, LDFJAC, VALUES)
      INTEGER NPROB, N, M, LDFJAC
      DOUBLE PRECISION X(N), FJAC(LDFJAC, N), VALUES(*)
      CALL SSQJAC(M, N, X, FJAC, LDFJAC, NPROB)
      RETURN
      END

      SUBROUTINE PDENSE(NPROB, NP, N, M, X, GX, LDG, F, GF)
      INTEGER NPROB, NP, N, M, LDG
      DOUBLE PRECISION X(N), GX(LDG, N), F(M), GF(LDG, M)
      CALL G_SSQFCN(NP, M, N, X, GX, LDG, F, GF, LDG, NPROB)
      RETURN
      END

      SUBROUTINE PSPARS(NPROB, N, M, X, SX, F, SF)
      INTEGER NPROB, N, M, SX(N), SF(M)
      DOUBLE PRECISION X(N), F(M)
      CALL S_SSQFCN(M, N, X, SX, F, SF, NPROB)
      RETURN
      END
