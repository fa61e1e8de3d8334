package com.baomidou.mybatisplus.annotation;

public @interface TableId { String value() default ""; IdType type() default IdType.AUTO; }
