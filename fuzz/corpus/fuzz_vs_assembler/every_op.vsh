vs_1_1
// every instruction, macro and register kind once
dcl_position v0
dcl_normal v1
dcl_color1 v2
dcl_texcoord3 v3
def c90, 1.5, -2, 0.25, 1e-3
m4x4 oPos, v0, c0
mov a0.x, v1.x
add r0, v1, c[a0.x + 10]
sub r1, r0.wzyx, -c[3 + a0.x]
mul r2, r0, c90.w
mad r3, r0, v2, r1
dp3 r4.x, r0, c4
dp4 r4.y, r0, c5
min r5, r0, r1
max r5.zw, r0, r1
slt r6, r0, r1
sge r7, r0, r1
rcp r8.x, r0.y
rsq r8.y, r0
exp r9, r0.z
expp r10, r0.x
log r11, r0
logp r8.zw, r1.y
lit oD0, r0
dst oD1, r0, r1
frc oT0.xy, r9
m4x3 oT1.xyz, r0, c20
m3x4 oT2, r1, c24
m3x3 oT3.xyz, v3, c28
m3x2 oT4.xy, r2, c31
mov oFog, r8.x
mov oPts.x, r8.y
nop
