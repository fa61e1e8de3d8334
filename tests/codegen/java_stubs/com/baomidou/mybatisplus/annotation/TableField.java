package com.baomidou.mybatisplus.annotation;

public @interface TableField { String value() default ""; }
