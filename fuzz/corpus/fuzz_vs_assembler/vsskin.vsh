; Posed parts: the position blended over eight bones, bone b's three
; rows at c[10 + 3b]; a blend index holds 3b.
vs.1.1
dcl_position v0
dcl_color v2
dcl_texcoord v3
dcl_blendweight v4
dcl_blendweight1 v5
dcl_blendindices v6
dcl_blendindices1 v7
mov r0.xyz, v0
mov r0.w, c6.x
mov a0.x, v6.x
dp4 r1.x, r0, c[a0.x + 10]
dp4 r1.y, r0, c[a0.x + 11]
dp4 r1.z, r0, c[a0.x + 12]
mul r2.xyz, r1, v4.x
mov a0.x, v6.y
dp4 r1.x, r0, c[a0.x + 10]
dp4 r1.y, r0, c[a0.x + 11]
dp4 r1.z, r0, c[a0.x + 12]
mad r2.xyz, r1, v4.y, r2
mov a0.x, v6.z
dp4 r1.x, r0, c[a0.x + 10]
dp4 r1.y, r0, c[a0.x + 11]
dp4 r1.z, r0, c[a0.x + 12]
mad r2.xyz, r1, v4.z, r2
mov a0.x, v6.w
dp4 r1.x, r0, c[a0.x + 10]
dp4 r1.y, r0, c[a0.x + 11]
dp4 r1.z, r0, c[a0.x + 12]
mad r2.xyz, r1, v4.w, r2
mov a0.x, v7.x
dp4 r1.x, r0, c[a0.x + 10]
dp4 r1.y, r0, c[a0.x + 11]
dp4 r1.z, r0, c[a0.x + 12]
mad r2.xyz, r1, v5.x, r2
mov a0.x, v7.y
dp4 r1.x, r0, c[a0.x + 10]
dp4 r1.y, r0, c[a0.x + 11]
dp4 r1.z, r0, c[a0.x + 12]
mad r2.xyz, r1, v5.y, r2
mov a0.x, v7.z
dp4 r1.x, r0, c[a0.x + 10]
dp4 r1.y, r0, c[a0.x + 11]
dp4 r1.z, r0, c[a0.x + 12]
mad r2.xyz, r1, v5.z, r2
mov a0.x, v7.w
dp4 r1.x, r0, c[a0.x + 10]
dp4 r1.y, r0, c[a0.x + 11]
dp4 r1.z, r0, c[a0.x + 12]
mad r2.xyz, r1, v5.w, r2
mov r2.w, c6.x
m4x4 oPos, r2, c0
mov oD0, v2
mov oT0.xy, v3
